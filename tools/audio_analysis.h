#pragma once
// Measurements the tools make on rendered audio: levels, finiteness, and how far one signal
// lags another (the delay a plug-in adds, found by cross-correlation).
#include "tools/wav_file.h"

#include <cmath>
#include <cstddef>
#include <optional>

namespace zarn {

struct Levels {
    double peakDb = -INFINITY; // dBFS over all channels
    double rmsDb = -INFINITY;  // dBFS over all channels
    size_t nonFinite = 0;      // NaN or infinite samples (excluded from the levels)
};

Levels measureLevels(const AudioBuffer& audio);

// The lag in frames (0..maxLag) at which `delayed` best matches `reference`, comparing the channel
// sums; empty when either signal is silent. Normalised correlation at that lag in *correlation.
std::optional<size_t> estimateDelay(const AudioBuffer& reference, const AudioBuffer& delayed, size_t maxLag,
                                    double* correlation = nullptr);

// The delay of an impulse response, as a user checks a plug-in's latency: frames from the largest
// magnitude of the input's channel sum to the largest of the output's. Empty when either is
// silent or the output peaks first. A correlation with a long filtered response can land a few
// frames off the latency; the peak of the response does not.
std::optional<size_t> impulseDelay(const AudioBuffer& input, const AudioBuffer& output);

// How far one render of a signal is from another once lined up: `other` is taken to lag
// `reference` by 0..maxLag frames (found by estimateDelay), and the frames both hold at that lag
// are compared, channel by channel.
struct RenderDifference {
    size_t lag = 0;              // frames `other` lags `reference`
    size_t frames = 0;           // frames compared
    double referenceRmsDb = -INFINITY; // over the compared frames
    double differenceRmsDb = -INFINITY;
    double largest = 0;          // largest sample difference (infinite where a sample is not finite)
};

// Empty when the channel counts differ or either render is silent.
std::optional<RenderDifference> compareRenders(const AudioBuffer& reference, const AudioBuffer& other, size_t maxLag);

} // namespace zarn
