#pragma once
// AAX_VController: the host controller of one instance (its rate, channel layout, latency, meters,
// notifications). Looks up controller versions 1-3 once and forwards each operation to a fixed
// entry of one version; without that version it answers the fixed result noted below (-20004 for a
// missing version 1, -20009 for a newer one) and calls nothing.
//
// Threads: no locks; the owner's threads (the audio thread only reads through it).
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>

namespace norix {

class AAX_VController {
public:
    // Looks up controller versions 1-3 and the component factory (kept, not used) on the unknown; a
    // null unknown gives a wrapper with nothing.
    explicit AAX_VController(void* hostControllerUnknown);

    // Version 1.
    acf::Result effectIdentity(void* hostString) const;                            // entry 3
    acf::Result sampleRate(float* rate) const;                                     // entry 4
    acf::Result inputStemFormat(int32_t* stemFormat) const;                        // entry 5
    acf::Result outputStemFormat(int32_t* stemFormat) const;                       // entry 6
    acf::Result currentLatency(int32_t* frames) const;                             // entry 7
    acf::Result processingCycles(int32_t kind, int32_t* count) const;              // entry 8
    acf::Result timeOfDaySample(int64_t* sample) const;                            // entry 9
    acf::Result reportLatency(int32_t frames) const;                               // entry 10
    acf::Result setProcessingCycles(int32_t* kinds, int32_t* counts, int32_t size) const; // entry 11
    acf::Result queuePacket(int32_t field, const void* payload, uint32_t size) const;    // entry 12
    acf::Result meterLevel(uint32_t meterId, float* level) const;                  // entry 13
    acf::Result meterPeak(uint32_t meterId, float* peak) const;                    // entry 14
    acf::Result resetMeterPeak(uint32_t meterId) const;                            // entry 15
    acf::Result meterClipFlag(uint32_t meterId, uint8_t* clipped) const;           // entry 16
    acf::Result resetMeterClip(uint32_t meterId) const;                            // entry 17
    acf::Result meterTotal(uint32_t* count) const;                                 // entry 18
    acf::Result pollMidiPacket(int32_t* port, acf::MidiPacket* packet) const;      // entry 19
    // Version 2.
    acf::Result notifyHost(uint32_t kind, const void* data, uint32_t size) const;  // entry 20
    acf::Result notifyHostWithoutData(uint32_t kind) const;                        // entry 20
    acf::Result hybridLatency(int32_t* frames) const;                              // entry 21
    acf::Result automationTimestamp(uint64_t* stamp) const;                        // entry 22; writes 0 without v2
    acf::Result hostAppName(void* hostString) const;                               // entry 23
    // Version 3.
    acf::Result targetPlatform(int32_t* platform) const;                           // entry 24
    acf::Result isOfflineRender(uint8_t* offline) const;                           // entry 25

private:
    HostRef v1_, v2_, v3_, factory_;
};

} // namespace norix
