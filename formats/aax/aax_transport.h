#pragma once
// AAX_VTransport: the host's transport (tempo, position, loop, time code) as one instance sees it.
// Looks up transport versions 1 and 2 once; a missing version 1 answers -20004, a missing
// version 2 -20009, without calling anything.
//
// Threads: no locks; the owner's threads (the audio thread reads tempo, play state and position).
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/host_ref.h"

#include <cstdint>

namespace norix {

class AAX_VTransport {
public:
    // Looks up transport versions 1 and 2 on the host controller unknown.
    explicit AAX_VTransport(void* hostControllerUnknown);

    // Version 1.
    acf::Result tempo(double* beatsPerMinute) const;                         // entry 3
    acf::Result timeSignature(int32_t* numerator, int32_t* denominator) const; // entry 4
    acf::Result isPlaying(uint8_t* playing) const;                           // entry 5
    acf::Result playheadTicks(int64_t* ticks) const;                         // entry 6
    acf::Result loopRange(uint8_t* looping, int64_t* start, int64_t* end) const; // entry 7
    acf::Result samplePosition(int64_t* position) const;                     // entry 8
    acf::Result ticksAtSample(int64_t* ticks, int64_t sample) const;         // entry 9
    acf::Result barBeatAtSample(int32_t* bars, int32_t* beats, int64_t* ticks, int64_t sample) const; // entry 10
    acf::Result quarterNoteTicks(uint32_t* ticks) const;                     // entry 11
    acf::Result beatTicks(uint32_t* ticks) const;                            // entry 12
    // Version 2.
    acf::Result selectionStartSample(int64_t* sample) const;                 // entry 13
    acf::Result timecodeSettings(int32_t* rateKind, int32_t* offset) const;  // entry 14
    acf::Result feetFramesSettings(int32_t* rateKind, int64_t* offset) const; // entry 15
    acf::Result metronomeState(int32_t* enabled) const;                      // entry 16

private:
    HostRef v1_, v2_;
};

} // namespace norix
