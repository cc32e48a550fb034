/*
 * Wraps the host's effect descriptor object. The constructor retains the host unknown, creates
 * version 1 through the host's component factory, and looks version 2 up on that object. Component
 * descriptors and property maps are built against the same retained unknown and owned here, so the
 * pointers handed out live as long as this object. Every other method forwards its arguments to
 * one numbered entry of version 1, except the MIDI port, which uses version 2.
 */
#include "formats/aax/aax_effect_descriptor.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::published;
using acf::aax::nullObject;

AAX_VEffectDescriptor::AAX_VEffectDescriptor(void* hostUnknown) : unknown_(HostRef::retain(hostUnknown))
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    v1_ = createThroughFactory(factory, ids::effectDescriptorClass, ids::effectDescriptorV1);
    // Version 2 is asked of the created version-1 object, not of the host unknown.
    v2_ = lookUpInterface(v1_.get(), ids::effectDescriptorV2);
}

AAX_VComponentDescriptor& AAX_VEffectDescriptor::createComponentDescriptor()
{
    // Each descriptor sits behind its own unique_ptr, so the returned reference stays valid when
    // the vector grows.
    components_.push_back(std::make_unique<AAX_VComponentDescriptor>(unknown_.get()));
    return *components_.back();
}

AAX_VPropertyMap* AAX_VEffectDescriptor::createPropertyMap()
{
    auto map = AAX_VPropertyMap::create(unknown_.get());
    if (!map)
        return nullptr;
    maps_.push_back(std::move(map));
    return maps_.back().get();
}

acf::Result AAX_VEffectDescriptor::attachComponent(const AAX_VComponentDescriptor* component) const
{
    // A null component is forwarded as a null host descriptor rather than rejected here.
    return forwardOr(nullObject, v1_, 3, component ? component->hostDescriptor() : nullptr);
}

acf::Result AAX_VEffectDescriptor::appendEffectName(const char* name) const { return forwardOr(nullObject, v1_, 4, name); }
acf::Result AAX_VEffectDescriptor::addCategoryBits(uint32_t bits) const { return forwardOr(nullObject, v1_, 5, bits); }

acf::Result AAX_VEffectDescriptor::bindCategoryBypass(uint32_t bits, const char* parameterId) const
{
    return forwardOr(nullObject, v1_, 6, bits, parameterId);
}

acf::Result AAX_VEffectDescriptor::registerCreateCallback(acf::CreateCallback callback, int32_t kind) const
{
    return forwardOr(nullObject, v1_, 7, callback, kind);
}

acf::Result AAX_VEffectDescriptor::attachProperties(const AAX_VPropertyMap* properties) const
{
    return forwardOr(nullObject, v1_, 8, hostMapOf(properties));
}

acf::Result AAX_VEffectDescriptor::addResourcePath(int32_t kind, const char* path) const
{
    return forwardOr(nullObject, v1_, 9, kind, path);
}

acf::Result AAX_VEffectDescriptor::describeMeter(uint32_t meterId, const char* name,
                                                 const AAX_VPropertyMap* properties) const
{
    return forwardOr(nullObject, v1_, 10, meterId, name, hostMapOf(properties));
}

acf::Result AAX_VEffectDescriptor::addControlMidiPort(uint32_t nodeId, int32_t kind, const char* name,
                                                      uint32_t mask) const
{
    // This is the only entry on version 2, so its fallback when version 2 is absent is
    // unimplemented rather than nullObject.
    return forwardOr(acf::aax::unimplemented, v2_, 11, nodeId, kind, name, mask);
}

} // namespace norix
