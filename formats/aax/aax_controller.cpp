/*
 * Wraps the host controller of one instance. The constructor looks up controller versions 1-3 and
 * the component factory once, and each method forwards its arguments unchanged to one fixed entry
 * of one version through forwardOr. The first argument of forwardOr is the result returned when
 * that version is absent: nullObject for version-1 entries and unimplemented for version-2 and
 * version-3 entries, as automationTimestamp spells out. The wrapper holds no state beyond the four
 * references, so calls may come in any order.
 */
#include "formats/aax/aax_controller.h"

#include "formats/aax/abi/acf_identifiers.h"

namespace norix {

namespace ids = acf::published;
using acf::aax::nullObject;
using acf::aax::unimplemented;

// Each version is looked up only here. A version the host lacks stays empty, and every method of
// that version then returns its fallback. factory_ is kept, but no method in this file reads it.
AAX_VController::AAX_VController(void* unknown)
    : v1_(lookUpInterface(unknown, ids::controllerV1)),
      v2_(lookUpInterface(unknown, ids::controllerV2)),
      v3_(lookUpInterface(unknown, ids::controllerV3)),
      factory_(lookUpInterface(unknown, ids::componentFactory))
{
}

// Entries 3 to 19 all belong to version 1 and share the nullObject fallback. The pointers are
// handed to the host as they are, with no null check here.
acf::Result AAX_VController::effectIdentity(void* hostString) const { return forwardOr(nullObject, v1_, 3, hostString); }
acf::Result AAX_VController::sampleRate(float* rate) const { return forwardOr(nullObject, v1_, 4, rate); }
acf::Result AAX_VController::inputStemFormat(int32_t* stem) const { return forwardOr(nullObject, v1_, 5, stem); }
acf::Result AAX_VController::outputStemFormat(int32_t* stem) const { return forwardOr(nullObject, v1_, 6, stem); }
acf::Result AAX_VController::currentLatency(int32_t* frames) const { return forwardOr(nullObject, v1_, 7, frames); }

acf::Result AAX_VController::processingCycles(int32_t kind, int32_t* count) const
{
    return forwardOr(nullObject, v1_, 8, kind, count);
}

acf::Result AAX_VController::timeOfDaySample(int64_t* sample) const { return forwardOr(nullObject, v1_, 9, sample); }
acf::Result AAX_VController::reportLatency(int32_t frames) const { return forwardOr(nullObject, v1_, 10, frames); }

// kinds and counts are two parallel arrays sharing one size. Nothing here checks that size against
// either array.
acf::Result AAX_VController::setProcessingCycles(int32_t* kinds, int32_t* counts, int32_t size) const
{
    return forwardOr(nullObject, v1_, 11, kinds, counts, size);
}

acf::Result AAX_VController::queuePacket(int32_t field, const void* payload, uint32_t size) const
{
    return forwardOr(nullObject, v1_, 12, field, payload, size);
}

acf::Result AAX_VController::meterLevel(uint32_t id, float* level) const { return forwardOr(nullObject, v1_, 13, id, level); }
acf::Result AAX_VController::meterPeak(uint32_t id, float* peak) const { return forwardOr(nullObject, v1_, 14, id, peak); }
acf::Result AAX_VController::resetMeterPeak(uint32_t id) const { return forwardOr(nullObject, v1_, 15, id); }

acf::Result AAX_VController::meterClipFlag(uint32_t id, uint8_t* clipped) const
{
    return forwardOr(nullObject, v1_, 16, id, clipped);
}

acf::Result AAX_VController::resetMeterClip(uint32_t id) const { return forwardOr(nullObject, v1_, 17, id); }
acf::Result AAX_VController::meterTotal(uint32_t* count) const { return forwardOr(nullObject, v1_, 18, count); }

acf::Result AAX_VController::pollMidiPacket(int32_t* port, acf::MidiPacket* packet) const
{
    return forwardOr(nullObject, v1_, 19, port, packet);
}

// From here on the fallback is unimplemented rather than nullObject, so a caller can tell an older
// host from a controller that was never found.
acf::Result AAX_VController::notifyHost(uint32_t kind, const void* data, uint32_t size) const
{
    return forwardOr(unimplemented, v2_, 20, kind, data, size);
}

acf::Result AAX_VController::notifyHostWithoutData(uint32_t kind) const
{
    // Uses the same entry 20 as notifyHost. The casts give the null pointer and the zero size the
    // same types that notifyHost forwards.
    return forwardOr(unimplemented, v2_, 20, kind, static_cast<const void*>(nullptr), uint32_t{0});
}

acf::Result AAX_VController::hybridLatency(int32_t* frames) const { return forwardOr(unimplemented, v2_, 21, frames); }

acf::Result AAX_VController::automationTimestamp(uint64_t* stamp) const
{
    // This is written out instead of using forwardOr because, without version 2, it also clears a
    // non-null stamp. A caller that ignores the result still reads 0 rather than a stale value.
    if (v2_)
        return v2_.call<acf::Result>(22, stamp);
    if (stamp)
        *stamp = 0;
    return unimplemented;
}

acf::Result AAX_VController::hostAppName(void* hostString) const { return forwardOr(unimplemented, v2_, 23, hostString); }
// Both remaining entries need version 3. A host with only versions 1 and 2 answers unimplemented
// here.
acf::Result AAX_VController::targetPlatform(int32_t* platform) const { return forwardOr(unimplemented, v3_, 24, platform); }
acf::Result AAX_VController::isOfflineRender(uint8_t* offline) const { return forwardOr(unimplemented, v3_, 25, offline); }

} // namespace norix
