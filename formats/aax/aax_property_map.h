#pragma once
// AAX_VPropertyMap: a host property map (integer properties, and pointer properties such as the
// process procedures) that a description hands to the host. Created through the host's factory
// (version 1), versions 2 and 3 looked up on it. A host without version 3 cannot hold pointers:
// the procedure and library properties (36-42) are then kept here instead.
//
// Threads: the thread of ACFRegisterPlugin only.
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>
#include <map>
#include <memory>

namespace norix {

class AAX_VPropertyMap {
public:
    // Null when the unknown is null or the host has no component factory.
    static std::unique_ptr<AAX_VPropertyMap> create(void* hostUnknown);

    // Version 1 (reading answers the host's "found" flag; false without v1).
    bool readProperty(int32_t id, int32_t* value) const;                      // entry 3
    acf::Result storeProperty(int32_t id, int32_t value) const;               // entry 4; -20004
    acf::Result dropProperty(int32_t id) const;                               // entry 5; -20004
    // Version 3 (entries 8 and 9), else this wrapper's own map for the pointer properties 36-42
    // (other IDs: not found, -20009).
    bool readPointerProperty(int32_t id, const void** pointer) const;
    acf::Result storePointerProperty(int32_t id, const void* pointer);
    // Version 2.
    acf::Result storeIdListProperty(int32_t id, const acf::PluginIdTriad* triads, uint32_t count) const; // entry 6; -20009
    bool readIdListProperty(int32_t id, const acf::PluginIdTriad** triads, uint32_t* count) const;      // entry 7; false

    // Version 3, else 2, else 1, else null: what is handed to the host.
    void* newestHostMap() const;

private:
    HostRef v1_, v2_, v3_;
    std::map<int32_t, const void*> ownPointers_;
};

// The map a wrapper hands to the host for `map` (null for none).
inline void* hostMapOf(const AAX_VPropertyMap* map)
{
    return map ? map->newestHostMap() : nullptr;
}

} // namespace norix
