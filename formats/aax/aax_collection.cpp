/*
 * Builds the plug-in's description in a host collection created through the host's component
 * factory, forwarding vendor, product, version, property and effect registration to that
 * collection's entries. Effect descriptors and property maps made here are held in vectors of
 * unique_ptr, so they live exactly as long as the collection. When the host collection could not
 * be made, each forwarding call answers nullObject.
 */
#include "formats/aax/aax_collection.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::published;
using acf::aax::nullObject;

AAX_VCollection::AAX_VCollection(void* hostUnknown) : unknown_(HostRef::retain(hostUnknown))
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    collection_ = createThroughFactory(factory, ids::collectionClass, ids::collectionInterface);
}

AAX_VEffectDescriptor& AAX_VCollection::newEffectDescriptor()
{
    // Because each descriptor sits behind its own unique_ptr, the returned reference stays valid
    // as the vector grows.
    effects_.push_back(std::make_unique<AAX_VEffectDescriptor>(unknown_.get()));
    return *effects_.back();
}

AAX_VPropertyMap* AAX_VCollection::createPropertyMap()
{
    // A null map from the host is not stored, so maps_ only ever holds usable maps.
    auto map = AAX_VPropertyMap::create(unknown_.get());
    if (!map)
        return nullptr;
    maps_.push_back(std::move(map));
    return maps_.back().get();
}

acf::Result AAX_VCollection::registerEffect(const char* effectId, const AAX_VEffectDescriptor* descriptor) const
{
    // A null descriptor is refused before the host collection is asked.
    if (!descriptor)
        return nullObject;
    return forwardOr(nullObject, collection_, 7, effectId, descriptor->hostDescriptor());
}

acf::Result AAX_VCollection::setVendorName(const char* name) const { return forwardOr(nullObject, collection_, 8, name); }
acf::Result AAX_VCollection::appendProductName(const char* name) const { return forwardOr(nullObject, collection_, 9, name); }

acf::Result AAX_VCollection::setProductVersion(int32_t version) const
{
    return forwardOr(nullObject, collection_, 10, version);
}

acf::Result AAX_VCollection::attachProperties(const AAX_VPropertyMap* properties) const
{
    return forwardOr(nullObject, collection_, 11, hostMapOf(properties));
}

} // namespace norix
