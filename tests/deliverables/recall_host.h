#pragma once
// Shared by the recall tests of the built libraries: a host that restores its state or a preset
// right after activating an instance must hear exactly what an instance that held those settings
// at activation gives. Each test plays the same steady noise (-20 dBFS, 1.2 s, stereo, in host
// blocks) through both and compares every sample; when they part, the message gives where, and
// the levels of both over the span where a late rebuild of the analysis would show as a dip.
#include "tests/deliverables/smoke_host.h"
#include "tests/testkit/steady_noise.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace recall {

constexpr double rate = 48000.0;
constexpr double seconds = 1.2;
constexpr const char* presetName = "Master Smooth";

struct Heard {
    std::vector<float> left, right;
};

// process(buffers, frames) for each host block of the noise; the two output channels.
template <typename Process>
Heard playNoise(Process&& process)
{
    smoke::StereoBuffers buffers;
    testkit::SteadyNoise left(1), right(2);
    Heard heard;
    const auto total = static_cast<int64_t>(seconds * rate);
    for (int64_t at = 0; at < total; at += smoke::maxBlock) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(smoke::maxBlock, total - at));
        left.fill(buffers.in[0].data(), static_cast<size_t>(frames));
        right.fill(buffers.in[1].data(), static_cast<size_t>(frames));
        for (auto& channel : buffers.out)
            std::fill(channel.begin(), channel.end(), 1e30f); // left-over garbage shows up
        process(buffers, frames);
        heard.left.insert(heard.left.end(), buffers.out[0].begin(), buffers.out[0].begin() + frames);
        heard.right.insert(heard.right.end(), buffers.out[1].begin(), buffers.out[1].begin() + frames);
    }
    return heard;
}

inline double rmsDb(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    const auto from = static_cast<size_t>(fromSeconds * rate), to = static_cast<size_t>(toSeconds * rate);
    double sum = 0.0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / double(to - from) + 1e-30);
}

// Empty when both channels are identical sample for sample; otherwise where they first part and
// the levels over 0.2 .. 0.6 s.
inline std::string difference(const Heard& heard, const Heard& expected)
{
    if (heard.left == expected.left && heard.right == expected.right)
        return {};
    size_t at = 0;
    while (at < heard.left.size() && at < expected.left.size() && heard.left[at] == expected.left[at] &&
           heard.right[at] == expected.right[at])
        ++at;
    char text[160];
    std::snprintf(text, sizeof text, "first differs at frame %zu (%.3f s); 0.2 .. 0.6 s: %.2f dB, expected %.2f dB", at,
                  double(at) / rate, rmsDb(heard.left, 0.2, 0.6), rmsDb(expected.left, 0.2, 0.6));
    return text;
}

} // namespace recall
