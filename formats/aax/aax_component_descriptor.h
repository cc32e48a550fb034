#pragma once
// AAX_VComponentDescriptor: one processing component of an effect (the fields of its instance
// context, its properties and its process procedures) as the description writes it into the host.
// Created through the host's factory (version 1), versions 2 and 3 looked up on it. A missing
// version 1 answers -20004, a newer one -20009, without calling anything. Property maps made here
// are kept here and go with it.
//
// Threads: the thread of ACFRegisterPlugin only.
#include "formats/aax/aax_property_map.h"
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norix {

class AAX_VComponentDescriptor {
public:
    explicit AAX_VComponentDescriptor(void* hostUnknown);

    void* hostDescriptor() const { return v1_.get(); }

    // Version 1.
    acf::Result resetFields() const;                                                          // entry 3
    acf::Result declareReservedField(int32_t field, uint32_t kind) const;                     // entry 4
    acf::Result declareAudioInputs(int32_t field) const;                                      // entry 5
    acf::Result declareAudioOutputs(int32_t field) const;                                     // entry 6
    acf::Result declareBufferLength(int32_t field) const;                                     // entry 7
    acf::Result declareSampleRate(int32_t field) const;                                       // entry 8
    acf::Result declareClock(int32_t field) const;                                            // entry 9
    acf::Result declareSidechainInput(int32_t field) const;                                   // entry 10
    acf::Result declareDataInPort(int32_t field, uint32_t packetSize, int32_t buffered) const; // entry 11
    acf::Result declareAuxOutputStem(int32_t field, int32_t stemFormat, const char* name) const; // entry 12
    acf::Result declarePrivateData(int32_t field, int32_t bytes, int32_t options) const;      // entry 13
    acf::Result declareDmaInstance(int32_t field, int32_t mode) const;                        // entry 14
    acf::Result declareMidiNode(int32_t field, int32_t kind, const char* name, uint32_t mask) const; // entry 15
    acf::Result addCpuProcessProcedure(acf::ProcessProcedure procedure, const AAX_VPropertyMap* properties,
                                       acf::InstanceInitProcedure init, acf::BackgroundProcedure background,
                                       uint32_t* procedureId) const;                          // entry 16
    acf::Result addDspProcessProcedure(const char* library, const char* procedure, const AAX_VPropertyMap* properties,
                                       const char* init, const char* background,
                                       uint32_t* procedureId) const;                          // entry 17
    acf::Result declareMeters(int32_t field, const uint32_t* meterIds, uint32_t count) const; // entry 18
    // Version 2.
    acf::Result declareTemporaryData(int32_t field, uint32_t elementSize) const;              // entry 19
    // Version 3 (entry 20). Without it: the native procedure from pointer properties 36-38 when
    // property 13 or 14 is set (property 54, a DSP-only one, left out), the DSP procedure from
    // 39-42 when property 15 is set; the procedure IDs and a closing 0 go into procedureIds
    // (-20046 when `capacity` is too small).
    acf::Result addProcessProceduresFromProperties(AAX_VPropertyMap* properties, uint32_t* procedureIds,
                                                   int32_t capacity);

    // New property maps, kept here; null when the host can't make one.
    AAX_VPropertyMap* createPropertyMap();
    // A new map with every property 10-401 of `source` (its integer value, else its pointer),
    // except `left out` (0: none).
    AAX_VPropertyMap* copyPropertyMap(const AAX_VPropertyMap& source, int32_t leftOut = 0);

private:
    HostRef unknown_;
    HostRef v1_, v2_, v3_;
    std::vector<std::unique_ptr<AAX_VPropertyMap>> maps_;
};

} // namespace norix
