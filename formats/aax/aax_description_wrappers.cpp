/*
 * Wraps the host objects that the effect description is written into. Each constructor finds the
 * host's component factory on the retained unknown, creates its version-1 host object through it,
 * and looks up newer versions on that object rather than on the unknown. Each method calls one
 * fixed entry and returns nullObject, without calling, when the host object is empty. The
 * collection makes effect descriptors, effect descriptors make component descriptors, and
 * component descriptors make property maps. Each keeps what it makes in a vector of unique_ptr and
 * hands the host only the child's host object.
 */
#include "formats/aax/aax_description_wrappers.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::placeholder;
using acf::aax::nullObject;

// --- Property map ---------------------------------------------------------------------------------

std::unique_ptr<AAX_VPropertyMap> AAX_VPropertyMap::create(void* hostUnknown)
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    // Without a factory no wrapper is made at all, so createPropertyMap returns null rather than
    // an empty map.
    if (!factory)
        return nullptr;
    auto map = std::make_unique<AAX_VPropertyMap>();
    // If creation through the factory fails, the map is still returned. storeProperty then returns
    // nullObject without calling.
    map->v1_ = createThroughFactory(factory, ids::propertyMapClass, ids::propertyMapV1);
    map->v2_ = lookUpInterface(map->v1_.get(), ids::propertyMapV2);
    map->v3_ = lookUpInterface(map->v1_.get(), ids::propertyMapV3);
    return map;
}

acf::Result AAX_VPropertyMap::storeProperty(int32_t id, int32_t value) const
{
    // Storing always goes through version 1, even when newer versions were found.
    return v1_ ? v1_.call<acf::Result>(4, id, value) : nullObject;
}

void* AAX_VPropertyMap::newestHostMap() const
{
    // The host receives the highest version found. The version-1 pointer is the last resort.
    if (v3_)
        return v3_.get();
    if (v2_)
        return v2_.get();
    return v1_.get();
}

// --- Component descriptor -------------------------------------------------------------------------

AAX_VComponentDescriptor::AAX_VComponentDescriptor(void* hostUnknown) : unknown_(HostRef::retain(hostUnknown))
{
    // The unknown is retained in unknown_ so that createPropertyMap can later reach the same
    // factory.
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    v1_ = createThroughFactory(factory, ids::componentDescriptorClass, ids::componentDescriptorV1);
    v2_ = lookUpInterface(v1_.get(), ids::componentDescriptorV2);
    v3_ = lookUpInterface(v1_.get(), ids::componentDescriptorV3);
}

acf::Result AAX_VComponentDescriptor::declareAudioInputs(int32_t field) const
{
    return v1_ ? v1_.call<acf::Result>(5, field) : nullObject;
}

acf::Result AAX_VComponentDescriptor::declareAudioOutputs(int32_t field) const
{
    return v1_ ? v1_.call<acf::Result>(6, field) : nullObject;
}

acf::Result AAX_VComponentDescriptor::declareBufferLength(int32_t field) const
{
    return v1_ ? v1_.call<acf::Result>(7, field) : nullObject;
}

acf::Result AAX_VComponentDescriptor::declarePrivateData(int32_t field, int32_t bytes, int32_t options) const
{
    return v1_ ? v1_.call<acf::Result>(13, field, bytes, options) : nullObject;
}

acf::Result AAX_VComponentDescriptor::declareMidiNode(int32_t field, int32_t kind, const char* name,
                                                      uint32_t mask) const
{
    return v1_ ? v1_.call<acf::Result>(15, field, kind, name, mask) : nullObject;
}

AAX_VPropertyMap* AAX_VComponentDescriptor::createPropertyMap()
{
    // Each new map looks up the factory again on the retained unknown.
    auto map = AAX_VPropertyMap::create(unknown_.get());
    if (!map)
        return nullptr;
    maps_.push_back(std::move(map));
    // The returned pointer stays valid for this descriptor's lifetime. Growing the vector moves
    // the unique_ptrs, not the maps they own.
    return maps_.back().get();
}

acf::Result AAX_VComponentDescriptor::addCpuProcessProcedure(acf::ProcessProcedure procedure,
                                                             const AAX_VPropertyMap* properties,
                                                             acf::InstanceInitProcedure init,
                                                             acf::BackgroundProcedure background,
                                                             uint32_t* procedureId) const
{
    if (!v1_)
        return nullObject;
    // The map is passed as its newest host version; a null wrapper passes null.
    return v1_.call<acf::Result>(16, procedure, properties ? properties->newestHostMap() : nullptr, init,
                                 background, procedureId);
}

// --- Effect descriptor ----------------------------------------------------------------------------

AAX_VEffectDescriptor::AAX_VEffectDescriptor(void* hostUnknown) : unknown_(HostRef::retain(hostUnknown))
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    v1_ = createThroughFactory(factory, ids::effectDescriptorClass, ids::effectDescriptorV1);
    v2_ = lookUpInterface(v1_.get(), ids::effectDescriptorV2);
}

AAX_VComponentDescriptor& AAX_VEffectDescriptor::createComponentDescriptor()
{
    components_.push_back(std::make_unique<AAX_VComponentDescriptor>(unknown_.get()));
    // The reference survives later calls, because each component is heap-allocated and owned by
    // components_.
    return *components_.back();
}

acf::Result AAX_VEffectDescriptor::attachComponent(const AAX_VComponentDescriptor* component) const
{
    if (!v1_)
        return nullObject;
    // Passes the component's version-1 host object, or null for a null component.
    return v1_.call<acf::Result>(3, component ? component->hostDescriptor() : nullptr);
}

acf::Result AAX_VEffectDescriptor::appendEffectName(const char* name) const
{
    return v1_ ? v1_.call<acf::Result>(4, name) : nullObject;
}

acf::Result AAX_VEffectDescriptor::addCategoryBits(uint32_t bits) const
{
    return v1_ ? v1_.call<acf::Result>(5, bits) : nullObject;
}

acf::Result AAX_VEffectDescriptor::registerCreateCallback(acf::CreateCallback callback, int32_t kind) const
{
    // kind tells the host which object the callback creates, such as parameters or GUI in
    // aaxDescribeEffect.
    return v1_ ? v1_.call<acf::Result>(7, callback, kind) : nullObject;
}

// --- Collection -----------------------------------------------------------------------------------

AAX_VCollection::AAX_VCollection(void* hostUnknown) : unknown_(HostRef::retain(hostUnknown))
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    // The collection has a single interface, so no newer versions are looked up.
    collection_ = createThroughFactory(factory, ids::collectionClass, ids::collectionInterface);
}

AAX_VEffectDescriptor& AAX_VCollection::newEffectDescriptor()
{
    effects_.push_back(std::make_unique<AAX_VEffectDescriptor>(unknown_.get()));
    return *effects_.back();
}

acf::Result AAX_VCollection::registerEffect(const char* effectId, const AAX_VEffectDescriptor* descriptor) const
{
    // A null descriptor also returns nullObject without calling the host.
    if (!collection_ || !descriptor)
        return nullObject;
    return collection_.call<acf::Result>(7, effectId, descriptor->hostDescriptor());
}

acf::Result AAX_VCollection::setVendorName(const char* name) const
{
    return collection_ ? collection_.call<acf::Result>(8, name) : nullObject;
}

acf::Result AAX_VCollection::appendProductName(const char* name) const
{
    return collection_ ? collection_.call<acf::Result>(9, name) : nullObject;
}

acf::Result AAX_VCollection::setProductVersion(int32_t version) const
{
    return collection_ ? collection_.call<acf::Result>(10, version) : nullObject;
}

} // namespace norix
