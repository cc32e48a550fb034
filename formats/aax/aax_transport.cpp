/*
 * Each query forwards its output pointers unchanged to one fixed entry of the host's transport
 * interface, and the host fills them. Version-1 queries go through v1_ and answer nullObject when
 * that interface is missing; version-2 queries go through v2_ and answer unimplemented. In either
 * case nothing is called and the outputs are left as they were. Both references are looked up
 * once, in the constructor, and are released when the object is destroyed.
 */
#include "formats/aax/aax_transport.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::published;
using acf::aax::nullObject;
using acf::aax::unimplemented;

// The two lookups are independent, so a host that gives only version 1 answers tempo normally
// while selectionStartSample returns -20009. A null unknown leaves both references empty.
AAX_VTransport::AAX_VTransport(void* unknown)
    : v1_(lookUpInterface(unknown, ids::transportV1)), v2_(lookUpInterface(unknown, ids::transportV2))
{
}

acf::Result AAX_VTransport::tempo(double* bpm) const { return forwardOr(nullObject, v1_, 3, bpm); }

acf::Result AAX_VTransport::timeSignature(int32_t* numerator, int32_t* denominator) const
{
    return forwardOr(nullObject, v1_, 4, numerator, denominator);
}

acf::Result AAX_VTransport::isPlaying(uint8_t* playing) const { return forwardOr(nullObject, v1_, 5, playing); }
acf::Result AAX_VTransport::playheadTicks(int64_t* ticks) const { return forwardOr(nullObject, v1_, 6, ticks); }

acf::Result AAX_VTransport::loopRange(uint8_t* looping, int64_t* start, int64_t* end) const
{
    return forwardOr(nullObject, v1_, 7, looping, start, end);
}

acf::Result AAX_VTransport::samplePosition(int64_t* position) const { return forwardOr(nullObject, v1_, 8, position); }

acf::Result AAX_VTransport::ticksAtSample(int64_t* ticks, int64_t sample) const
{
    return forwardOr(nullObject, v1_, 9, ticks, sample);
}

acf::Result AAX_VTransport::barBeatAtSample(int32_t* bars, int32_t* beats, int64_t* ticks, int64_t sample) const
{
    // The sample is passed by value after the three output pointers, in the order the entry's
    // signature expects.
    return forwardOr(nullObject, v1_, 10, bars, beats, ticks, sample);
}

acf::Result AAX_VTransport::quarterNoteTicks(uint32_t* ticks) const { return forwardOr(nullObject, v1_, 11, ticks); }
acf::Result AAX_VTransport::beatTicks(uint32_t* ticks) const { return forwardOr(nullObject, v1_, 12, ticks); }
// From entry 13 on, calls use v2_, and a missing interface answers unimplemented rather than
// nullObject.
acf::Result AAX_VTransport::selectionStartSample(int64_t* sample) const { return forwardOr(unimplemented, v2_, 13, sample); }

acf::Result AAX_VTransport::timecodeSettings(int32_t* rateKind, int32_t* offset) const
{
    return forwardOr(unimplemented, v2_, 14, rateKind, offset);
}

acf::Result AAX_VTransport::feetFramesSettings(int32_t* rateKind, int64_t* offset) const
{
    return forwardOr(unimplemented, v2_, 15, rateKind, offset);
}

acf::Result AAX_VTransport::metronomeState(int32_t* enabled) const { return forwardOr(unimplemented, v2_, 16, enabled); }

} // namespace norix
