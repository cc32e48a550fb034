#pragma once
// FeedbackRecord: the snapshot of the analysis that the audio thread hands to the editor about
// every 25 ms: one frame (the "boundary" frame) of channel 0's bins. Plain data, copied whole.
// Entries at and beyond binCount are stale. A never-written record holds NaN in every float and
// zero in binCount, the flags and the sequence.
#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace zarn {

struct FeedbackRecord {
    static constexpr int maxBins = 64;
    using BinArray = std::array<float, maxBins>;
    static constexpr float unset = std::numeric_limits<float>::quiet_NaN();

    float sampleRate = unset;   // Hz, written at every hand-off
    int32_t binCount = 0;       // valid entries in every array below
    float minHz = unset;        // analysis range in use, Hz
    float maxHz = unset;
    bool listen = false;        // "Listen" at the hand-off
    bool expRelative = false;   // "Exp Relative" at the hand-off
    int64_t sequence = 0;       // numbered by the receiver in its copy; the engine never writes it
    BinArray binHz = filled();             // centre frequency of each bin, Hz
    BinArray sidechainSpectrum = filled(); // detector magnitude / input gain (gain taken as >= -40 dB)
    BinArray outputSpectrum = filled();    // output bin magnitude, scaled by wet + makeup - 8.84 dB unless listening
    BinArray compLevel = filled();         // detector magnitude, unscaled
    BinArray compGain = filled();          // compressor gain times makeup
    BinArray compGainCurve = filled();     // compressor gain before makeup
    BinArray expLevel = filled();          // expander level (the expander is inactive: 1e-5, rescaled)
    BinArray expGain = filled();           // expander gain: 1

    static BinArray filled(float value = unset)
    {
        BinArray a;
        a.fill(value);
        return a;
    }
};

static_assert(sizeof(FeedbackRecord) == 2080);
static_assert(std::is_trivially_copyable_v<FeedbackRecord>);

// The editor's side of the hand-off.
class IFeedbackReceiver {
public:
    // [audio thread] Takes a copy of the record (valid for the call; the receiver may write its
    // sequence field). Must neither block nor allocate: drop the record when busy.
    virtual void receiveFeedback(FeedbackRecord* record) = 0;

protected:
    ~IFeedbackReceiver() = default;
};

} // namespace zarn
