#pragma once
// Wrappers of the host objects the effect description is written into: collection, effect
// descriptor, component descriptor and property map. A wrapper that makes another wrapper keeps
// it and destroys it with itself, whether or not it was handed to the host. A wrapper passed to
// the host is passed as its host object (a property map as its newest host version).
//
// Threads: the thread of ACFRegisterPlugin only.
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norix {

class AAX_VPropertyMap {
public:
    // Null when the unknown is null or the host has no component factory.
    static std::unique_ptr<AAX_VPropertyMap> create(void* hostUnknown);

    acf::Result storeProperty(int32_t id, int32_t value) const; // v1 entry 4
    // Version 3, else 2, else 1, else null.
    void* newestHostMap() const;

private:
    HostRef v1_, v2_, v3_;
};

class AAX_VComponentDescriptor {
public:
    explicit AAX_VComponentDescriptor(void* hostUnknown);

    void* hostDescriptor() const { return v1_.get(); }
    acf::Result declareAudioInputs(int32_t field) const;                         // v1 entry 5
    acf::Result declareAudioOutputs(int32_t field) const;                        // v1 entry 6
    acf::Result declareBufferLength(int32_t field) const;                        // v1 entry 7
    acf::Result declarePrivateData(int32_t field, int32_t bytes, int32_t options) const; // v1 entry 13
    acf::Result declareMidiNode(int32_t field, int32_t kind, const char* name, uint32_t mask) const; // v1 entry 15
    // A new property map, kept here; null when the host can't make one.
    AAX_VPropertyMap* createPropertyMap();
    acf::Result addCpuProcessProcedure(acf::ProcessProcedure procedure, const AAX_VPropertyMap* properties,
                                       acf::InstanceInitProcedure init, acf::BackgroundProcedure background,
                                       uint32_t* procedureId) const;                // v1 entry 16

private:
    HostRef unknown_;
    HostRef v1_, v2_, v3_;
    std::vector<std::unique_ptr<AAX_VPropertyMap>> maps_;
};

class AAX_VEffectDescriptor {
public:
    explicit AAX_VEffectDescriptor(void* hostUnknown);

    void* hostDescriptor() const { return v1_.get(); }
    // A new component descriptor, kept here.
    AAX_VComponentDescriptor& createComponentDescriptor();
    acf::Result attachComponent(const AAX_VComponentDescriptor* component) const; // v1 entry 3
    acf::Result appendEffectName(const char* name) const;                        // v1 entry 4
    acf::Result addCategoryBits(uint32_t bits) const;                            // v1 entry 5
    acf::Result registerCreateCallback(acf::CreateCallback callback, int32_t kind) const; // v1 entry 7

private:
    HostRef unknown_;
    HostRef v1_, v2_;
    std::vector<std::unique_ptr<AAX_VComponentDescriptor>> components_;
};

class AAX_VCollection {
public:
    // Retains the unknown and creates the host collection through the host's factory.
    explicit AAX_VCollection(void* hostUnknown);

    void* hostCollection() const { return collection_.get(); }
    // A new effect descriptor, kept here.
    AAX_VEffectDescriptor& newEffectDescriptor();
    acf::Result registerEffect(const char* effectId, const AAX_VEffectDescriptor* descriptor) const; // entry 7
    acf::Result setVendorName(const char* name) const;      // entry 8
    acf::Result appendProductName(const char* name) const;  // entry 9
    acf::Result setProductVersion(int32_t version) const;   // entry 10

private:
    HostRef unknown_;
    HostRef collection_;
    std::vector<std::unique_ptr<AAX_VEffectDescriptor>> effects_;
};

} // namespace norix
