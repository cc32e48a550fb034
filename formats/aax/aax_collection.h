#pragma once
// AAX_VCollection: the host's collection, into which ACFRegisterPlugin describes the plug-in (its
// effects, vendor, product names and version). Created through the host's factory; without it
// every forwarding operation answers -20004. Effect descriptors and property maps made here are
// kept here and go with it, whether or not they were handed to the host; a wrapper handed to the
// host is passed as its host object (a property map as its newest host version).
//
// Threads: the thread of ACFRegisterPlugin only.
#include "formats/aax/aax_effect_descriptor.h"
#include "formats/aax/aax_property_map.h"
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norix {

class AAX_VCollection {
public:
    // Retains the unknown and creates the host collection through the host's factory.
    explicit AAX_VCollection(void* hostUnknown);

    void* hostCollection() const { return collection_.get(); }

    // A new effect descriptor, kept here.
    AAX_VEffectDescriptor& newEffectDescriptor();
    // A new property map, kept here; null when the host can't make one.
    AAX_VPropertyMap* createPropertyMap();

    acf::Result registerEffect(const char* effectId, const AAX_VEffectDescriptor* descriptor) const; // entry 7
    acf::Result setVendorName(const char* name) const;                       // entry 8
    acf::Result appendProductName(const char* name) const;                   // entry 9
    acf::Result setProductVersion(int32_t version) const;                    // entry 10
    acf::Result attachProperties(const AAX_VPropertyMap* properties) const;  // entry 11

private:
    HostRef unknown_;
    HostRef collection_;
    std::vector<std::unique_ptr<AAX_VEffectDescriptor>> effects_;
    std::vector<std::unique_ptr<AAX_VPropertyMap>> maps_;
};

} // namespace norix
