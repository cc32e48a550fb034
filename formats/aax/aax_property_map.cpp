/*
 * Wraps a host property map created through the host's component factory, with versions 2 and 3
 * looked up on the version-1 object. Integer properties go straight to version 1, and ID lists go
 * to version 2. Pointer properties go to version 3 as 64-bit integers when it exists; otherwise
 * they go into a local map limited to IDs 36 to 42, and later reads come from that map.
 * newestHostMap gives the host the highest version present.
 */
#include "formats/aax/aax_property_map.h"

#include "formats/aax/abi/acf_identifiers.h"

#include <cstring>

namespace norix {

namespace ids = acf::published;

namespace {

// Procedure and library pointers (native process, init and background procedures; DSP library,
// process, init and background names): the properties a map without version 3 keeps itself.
bool isPointerProperty(int32_t id)
{
    // Inclusive on both ends: seven IDs.
    return id >= 36 && id <= 42;
}

} // namespace

std::unique_ptr<AAX_VPropertyMap> AAX_VPropertyMap::create(void* hostUnknown)
{
    const HostRef factory = lookUpInterface(hostUnknown, ids::componentFactory);
    // Without a factory no wrapper is made, but a failed version-1 creation still yields a
    // wrapper.
    if (!factory)
        return nullptr;
    auto map = std::make_unique<AAX_VPropertyMap>();
    map->v1_ = createThroughFactory(factory, ids::propertyMapClass, ids::propertyMapV1);
    map->v2_ = lookUpInterface(map->v1_.get(), ids::propertyMapV2);
    map->v3_ = lookUpInterface(map->v1_.get(), ids::propertyMapV3);
    return map;
}

bool AAX_VPropertyMap::readProperty(int32_t id, int32_t* value) const
{
    // The host answers a one-byte flag.
    return v1_ && v1_.call<uint8_t>(3, id, value) != 0;
}

acf::Result AAX_VPropertyMap::storeProperty(int32_t id, int32_t value) const
{
    return forwardOr(acf::aax::nullObject, v1_, 4, id, value);
}

acf::Result AAX_VPropertyMap::dropProperty(int32_t id) const
{
    return forwardOr(acf::aax::nullObject, v1_, 5, id);
}

bool AAX_VPropertyMap::readPointerProperty(int32_t id, const void** pointer) const
{
    if (v3_) {
        int64_t value = 0;
        // The host answers a one-byte found flag, and the pointer travels as an int64_t through
        // intptr_t.
        if (v3_.call<uint8_t>(8, id, &value) == 0)
            return false;
        if (pointer)
            *pointer = reinterpret_cast<const void*>(static_cast<intptr_t>(value));
        return true;
    }
    const auto found = ownPointers_.find(id);
    // On this local path a null out pointer reports not found even for a stored ID.
    if (!pointer || found == ownPointers_.end())
        return false;
    *pointer = found->second;
    return true;
}

acf::Result AAX_VPropertyMap::storePointerProperty(int32_t id, const void* pointer)
{
    if (v3_)
        return v3_.call<acf::Result>(9, id, static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)));
    if (!isPointerProperty(id))
        return acf::aax::unimplemented;
    // Storing the same ID again overwrites the earlier pointer.
    ownPointers_[id] = pointer;
    return acf::success;
}

acf::Result AAX_VPropertyMap::storeIdListProperty(int32_t id, const acf::PluginIdTriad* triads, uint32_t count) const
{
    return forwardOr(acf::aax::unimplemented, v2_, 6, id, triads, count);
}

bool AAX_VPropertyMap::readIdListProperty(int32_t id, const acf::PluginIdTriad** triads, uint32_t* count) const
{
    return v2_ && v2_.call<uint8_t>(7, id, triads, count) != 0;
}

void* AAX_VPropertyMap::newestHostMap() const
{
    if (v3_)
        return v3_.get();
    if (v2_)
        return v2_.get();
    return v1_.get();
}

} // namespace norix
