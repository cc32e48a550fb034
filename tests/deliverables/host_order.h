#pragma once
// Shared by the host-order tests of the built libraries: the steady noise of the recall tests in
// host blocks of any length, with a hook before every block where a test makes the calls whose
// effect it checks (zero-length calls, parameter changes, state from other threads, ...).
#include "tests/deliverables/recall_host.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace hostorder {

using recall::Heard;

// A reset at an unchanged rate and analysis structure keeps the spectral analysis' history: after
// switching off and on, the previous audio's tail comes out again (for about 75 ms). The tests that
// show it wait for SpectralCompander::reset to clear the analysers' history (keeping their
// configuration, so no fade-in either).
constexpr bool resetClearsAnalysisHistory = true;
constexpr const char* analysisHistoryFix = "waits for a reset at the same rate to clear the spectral analysis' history";
// What two instances play before they are switched off and on: the noise, and the noise at a
// quarter of its level. Long enough for any fade-in to end: anything of it that survives the
// reset shows as a difference between them afterwards.
constexpr float priorGains[] = {1.0f, 0.25f};
constexpr double priorSeconds = 0.5;

// Host channel buffers of one block length, with their pointer arrays.
struct Block {
    explicit Block(int32_t frames)
        : in(smoke::stereo, std::vector<float>(static_cast<size_t>(frames))),
          out(smoke::stereo, std::vector<float>(static_cast<size_t>(frames))), inPointers{in[0].data(), in[1].data()},
          outPointers{out[0].data(), out[1].data()}
    {
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
};

// seconds of the noise in host blocks of blockFrames (the last one shorter): for each block,
// process(block, frames, index) with the input filled and the output holding garbage.
template <typename Process>
Heard play(int32_t blockFrames, double seconds, Process&& process, double rate = recall::rate)
{
    Block block(blockFrames);
    testkit::SteadyNoise left(1), right(2);
    Heard heard;
    const auto total = static_cast<int64_t>(seconds * rate);
    int index = 0;
    for (int64_t at = 0; at < total; at += blockFrames, ++index) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(blockFrames, total - at));
        left.fill(block.in[0].data(), static_cast<size_t>(frames));
        right.fill(block.in[1].data(), static_cast<size_t>(frames));
        for (auto& channel : block.out)
            std::fill(channel.begin(), channel.end(), 1e30f); // left-over garbage shows up
        process(block, frames, index);
        heard.left.insert(heard.left.end(), block.out[0].begin(), block.out[0].begin() + frames);
        heard.right.insert(heard.right.end(), block.out[1].begin(), block.out[1].begin() + frames);
    }
    return heard;
}

// process, for the noise at gain times its level.
template <typename Process>
auto atGain(float gain, Process&& process)
{
    return [gain, &process](Block& block, int32_t frames, int index) {
        for (auto& channel : block.in)
            for (float& sample : channel)
                sample *= gain;
        process(block, frames, index);
    };
}

// The first sample that is not finite, as "left 123" / "right 456"; empty when all are finite.
inline std::string firstNonFinite(const Heard& heard)
{
    for (size_t i = 0; i < heard.left.size(); ++i) {
        if (!std::isfinite(heard.left[i]))
            return "left " + std::to_string(i);
        if (!std::isfinite(heard.right[i]))
            return "right " + std::to_string(i);
    }
    return {};
}

// What a broken source or a host bug hands a plug-in: NaN and both infinities, spread over both
// channels of a block; and the largest finite value, which must not overflow into them.
inline void spoil(Block& block, int32_t frames)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int32_t i = 0; i < frames; i += 7)
        block.in[static_cast<size_t>(i) % 2][static_cast<size_t>(i)] = bad[(i / 7) % 3];
}
inline void overload(Block& block, int32_t frames)
{
    for (int32_t i = 0; i < frames; i += 5)
        block.in[static_cast<size_t>(i) % 2][static_cast<size_t>(i)] = (i % 2 ? -1 : 1) * std::numeric_limits<float>::max();
}

} // namespace hostorder
