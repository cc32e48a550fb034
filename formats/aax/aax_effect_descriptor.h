#pragma once
// AAX_VEffectDescriptor: one effect as the description writes it into the host (names, category,
// components, create callbacks, meters, resources). Created through the host's factory (version 1),
// version 2 looked up on it. A missing version 1 answers -20004, version 2 -20009, without calling
// anything. Component descriptors and property maps made here are kept here and go with it.
//
// Threads: the thread of ACFRegisterPlugin only.
#include "formats/aax/aax_component_descriptor.h"
#include "formats/aax/aax_property_map.h"
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norix {

class AAX_VEffectDescriptor {
public:
    explicit AAX_VEffectDescriptor(void* hostUnknown);

    void* hostDescriptor() const { return v1_.get(); }

    // A new component descriptor, kept here.
    AAX_VComponentDescriptor& createComponentDescriptor();
    // A new property map, kept here; null when the host can't make one.
    AAX_VPropertyMap* createPropertyMap();

    // Version 1.
    acf::Result attachComponent(const AAX_VComponentDescriptor* component) const;          // entry 3
    acf::Result appendEffectName(const char* name) const;                                 // entry 4
    acf::Result addCategoryBits(uint32_t bits) const;                                     // entry 5
    acf::Result bindCategoryBypass(uint32_t bits, const char* parameterId) const;         // entry 6
    acf::Result registerCreateCallback(acf::CreateCallback callback, int32_t kind) const; // entry 7
    acf::Result attachProperties(const AAX_VPropertyMap* properties) const;               // entry 8
    acf::Result addResourcePath(int32_t kind, const char* path) const;                    // entry 9
    acf::Result describeMeter(uint32_t meterId, const char* name, const AAX_VPropertyMap* properties) const; // entry 10
    // Version 2.
    acf::Result addControlMidiPort(uint32_t nodeId, int32_t kind, const char* name, uint32_t mask) const; // entry 11

private:
    HostRef unknown_;
    HostRef v1_, v2_;
    std::vector<std::unique_ptr<AAX_VComponentDescriptor>> components_;
    std::vector<std::unique_ptr<AAX_VPropertyMap>> maps_;
};

} // namespace norix
