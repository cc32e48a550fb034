// The bypass mixer on its own: what a switch does to the outputs, frame by frame.
#include "client/bypass_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using norix::BypassMixer;

// The inputs are always 1 or more, so -1 in an output can only be processed audio that was left in
// place.
constexpr float processedValue = -1.0f;

// The input is the frame's own position (so a delay shows as a difference); the processed output
// a constant the input never takes.
struct Played {
    std::vector<float> input;
    std::vector<std::vector<float>> outputs;
};

// Fills the outputs with processedValue, standing in for the plug-in's result, and fills the input
// with 1-based absolute frame numbers. It then advances position and runs one process call with a
// single input. Example: with position 64 and 5 frames, the input is 65 to 69 and position becomes
// 69.
Played run(BypassMixer& mixer, int32_t& position, int32_t frames, bool bypassed, int32_t outputs = 1)
{
    Played result{std::vector<float>(static_cast<size_t>(frames)),
               std::vector<std::vector<float>>(static_cast<size_t>(outputs),
                                               std::vector<float>(static_cast<size_t>(frames), processedValue))};
    for (int32_t i = 0; i < frames; ++i)
        result.input[static_cast<size_t>(i)] = static_cast<float>(position + i + 1);
    position += frames;
    const float* inputs[] = {result.input.data()};
    std::vector<float*> outputPointers;
    for (auto& output : result.outputs)
        outputPointers.push_back(output.data());
    mixer.process(inputs, 1, outputPointers.data(), outputs, frames, bypassed);
    return result;
}

TEST(BypassMixer, BypassedOutputIsTheInputDelayedAndExtraOutputsAreSilent)
{
    BypassMixer mixer;
    // Prepared bypassed with a 100-frame latency, so no fade is expected and only the delay
    // matters.
    mixer.prepare(2, 100, 10, true);
    int32_t position = 0;
    for (int block = 0; block < 5; ++block) {
        const int32_t first = position;
        const Played r = run(mixer, position, 64, true, 2);
        for (int32_t i = 0; i < 64; ++i) {
            // Until 100 frames have gone by, there is no input to hear and the output is 0. For
            // example, in block 2 (first = 64) frame 36 has source 0, so it expects 1.
            const int32_t source = first + i - 100; // frame index of the input heard now
            const float expected = source >= 0 ? static_cast<float>(source + 1) : 0.0f;
            ASSERT_EQ(r.outputs[0][static_cast<size_t>(i)], expected) << "frame " << first + i;
            ASSERT_EQ(r.outputs[1][static_cast<size_t>(i)], 0.0f) << "an output without an input";
        }
    }
}

TEST(BypassMixer, ASwitchFadesLinearlyBothWaysAndLeavesProcessedAudioUntouched)
{
    constexpr int32_t latency = 7, fade = 8;
    BypassMixer mixer;
    // Latency 7 and an 8-frame fade, prepared not bypassed.
    mixer.prepare(1, latency, fade, false);
    int32_t position = 0;
    const Played before = run(mixer, position, 20, false);
    EXPECT_EQ(before.outputs[0], std::vector<float>(20, processedValue)) << "not bypassed: untouched";

    // Switched on mid-stream, in blocks shorter than the fade: the mix climbs 1/8 per frame.
    std::vector<float> heard, input;
    for (int block = 0; block < 4; ++block) {
        // Blocks of 5 frames are shorter than the 8-frame fade, so the fade must carry over from
        // one block into the next.
        const Played r = run(mixer, position, 5, true);
        heard.insert(heard.end(), r.outputs[0].begin(), r.outputs[0].end());
        input.insert(input.end(), r.input.begin(), r.input.end());
    }
    for (size_t i = 0; i < heard.size(); ++i) {
        // The mix reaches 0.125 on the first bypassed frame and 1.0 on frame 7, in the second
        // block.
        const float mix = std::min(1.0f, static_cast<float>(i + 1) / fade);
        // The input is position + 1, so the value heard 7 frames later is input - 7. The stream is
        // already 20 frames in, so it is never before the start.
        const float delayed = input[i] - latency;
        EXPECT_NEAR(heard[i], processedValue * (1.0f - mix) + delayed * mix, 1e-4f) << "frame " << i;
    }
    EXPECT_EQ(heard.back(), input.back() - latency) << "fully bypassed: exactly the delayed input";
    EXPECT_EQ(mixer.mix(), 1.0f);

    // And back: after the fade the processed audio passes bit for bit.
    const Played back = run(mixer, position, 20, false);
    // On the first frame back the mix drops one step to 7/8, so processed audio weighs only 1/8.
    EXPECT_NEAR(back.outputs[0][0], processedValue * (1.0f / fade) + (back.input[0] - latency) * (7.0f / fade), 1e-4f);
    // From frame 8 the mix is 0, and the processed output must match exactly.
    for (size_t i = fade; i < 20; ++i)
        EXPECT_EQ(back.outputs[0][i], processedValue) << "frame " << i;
    EXPECT_EQ(mixer.mix(), 0.0f);
}

TEST(BypassMixer, PreparedBypassedStartsWithoutAFadeAndPrepareForgetsTheHistory)
{
    BypassMixer mixer;
    mixer.prepare(1, 0, 480, false);
    int32_t position = 0;
    // Fills the mixer's history with nonzero input before the reset.
    run(mixer, position, 32, false);
    // Re-preparing with latency 3 and bypassed must clear that history and skip the fade.
    mixer.prepare(1, 3, 480, true);
    const Played r = run(mixer, position, 6, true);
    EXPECT_EQ(r.outputs[0], (std::vector<float>{0, 0, 0, r.input[0], r.input[1], r.input[2]}))
        << "no fade, and nothing heard before the reset";
}

TEST(BypassMixer, FadeFramesFollowTheRateAndAreNeverZero)
{
    // The expected counts are one hundredth of the rate: 48000 gives 480 and 44100 gives 441.
    EXPECT_EQ(BypassMixer::fadeFramesAt(48000.0f), 480);
    EXPECT_EQ(BypassMixer::fadeFramesAt(44100.0f), 441);
    // Zero, negative and NaN rates, and 50 Hz (which would give half a frame), all give the
    // minimum of 1.
    for (float rate : {0.0f, -1.0f, 50.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(BypassMixer::fadeFramesAt(rate), 1) << rate;
    // An infinite rate is clamped to 1000000 frames.
    EXPECT_EQ(BypassMixer::fadeFramesAt(std::numeric_limits<float>::infinity()), 1000000);
}

} // namespace
