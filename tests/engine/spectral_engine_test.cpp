#include "engine/spectral_engine.h"

#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace zarn;

namespace {

// A stereo test signal: two sines and a little deterministic noise, with a loud burst.
struct Signal {
    std::vector<float> left, right;
    explicit Signal(int frames, double sampleRate = 48000.0) : left(frames), right(frames)
    {
        uint32_t state = 12345;
        for (int i = 0; i < frames; ++i) {
            state = state * 1664525u + 1013904223u;
            double noise = (state >> 8) / double(1 << 24) - 0.5;
            double burst = (i / 4800) % 4 == 1 ? 0.8 : 0.1;
            left[i] = float(burst * std::sin(2.0 * std::numbers::pi * 220.0 * i / sampleRate) + 0.02 * noise);
            right[i] = float(0.3 * std::sin(2.0 * std::numbers::pi * 3000.0 * i / sampleRate) + 0.02 * noise);
        }
    }
};

class Renderer {
public:
    Renderer(double sampleRate, int maxFrames, int channels) { engine.reset(sampleRate, maxFrames, channels); }

    // Renders `in` in blocks of `block` frames; returns channel 0 and 1 outputs.
    void render(const Signal& in, int block, std::vector<float>& outL, std::vector<float>& outR,
                IFeedbackReceiver* receiver = nullptr)
    {
        int n = int(in.left.size());
        outL.assign(n, 0.0f);
        outR.assign(n, 0.0f);
        for (int at = 0; at < n; at += block) {
            int frames = std::min(block, n - at);
            const float* inputs[2] = {in.left.data() + at, in.right.data() + at};
            float* outputs[2] = {outL.data() + at, outR.data() + at};
            engine.render(inputs, 2, outputs, engine.channels(), frames, parameters, receiver);
        }
    }

    SpectralEngine engine;
    EngineParameters parameters;
};

TEST(SpectralEngine, DryPathIsTheInputDelayedByTheLatency)
{
    Renderer r(48000.0, 512, 2);
    r.parameters.wetGainDb = -INFINITY;
    r.parameters.dryGainDb = 0.0f;
    Signal in(30000);
    std::vector<float> outL, outR;
    // Odd block sizes, and a block longer than the reset's maximum (cut into pieces).
    for (int block : {512, 333, 1000}) {
        Renderer fresh(48000.0, 512, 2);
        fresh.parameters = r.parameters;
        fresh.render(in, block, outL, outR);
        int latency = fresh.engine.latency();
        ASSERT_EQ(latency, 2592);
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ(outL[i], 0.0f);
        for (int i = latency; i < 30000; ++i) {
            ASSERT_EQ(outL[i], in.left[i - latency]) << "block " << block << " frame " << i;
            ASSERT_EQ(outR[i], in.right[i - latency]) << "block " << block << " frame " << i;
        }
    }
}

TEST(SpectralEngine, FeedbackClockAndSilenceLimitByRate)
{
    struct Case {
        double rate;
        int period;
        int64_t limit;
        int latency;
    };
    for (Case c : {Case{44100.0, 1103, 132300, 2381}, Case{48000.0, 1200, 144000, 2592}, Case{96000.0, 2400, 288000, 5184}}) {
        SpectralEngine engine;
        engine.reset(c.rate, 512, 2);
        EXPECT_EQ(engine.feedbackPeriod(), c.period);
        EXPECT_EQ(engine.silenceLimit(), c.limit);
        EXPECT_EQ(engine.latency(), c.latency);
        EXPECT_EQ(engine.feedbackCounter(), -1);
    }
}

struct CountingEditor : IFeedbackReceiver {
    void receiveFeedback(FeedbackRecord* record) override
    {
        record->sequence = count++;
        last = *record;
    }
    int count = 0;
    FeedbackRecord last;
};

TEST(SpectralEngine, FirstBlockIsDueThenEveryPeriod)
{
    Renderer r(48000.0, 512, 2);
    CountingEditor editor;
    Signal in(12000);
    std::vector<float> outL, outR;
    const float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    r.engine.render(inputs, 2, outputs, 2, 0, r.parameters, &editor); // 0 frames: nothing
    EXPECT_EQ(r.engine.feedbackCounter(), -1);
    EXPECT_EQ(editor.count, 0);
    r.render(in, 480, outL, outR, &editor);
    EXPECT_EQ(editor.count, 1 + 12000 / 1200);
    EXPECT_EQ(editor.last.binCount, 45); // Selectivity 3 (index 2) at 48 kHz
    EXPECT_EQ(editor.last.sampleRate, 48000.0f);
    EXPECT_EQ(editor.last.sequence, editor.count - 1);
    EXPECT_TRUE(std::isfinite(editor.last.compGain[0]));
    EXPECT_NEAR(editor.last.expLevel[0], 1e-5f, 1e-9f); // input gain 0 dB
    for (int b = 0; b < editor.last.binCount; ++b)
        EXPECT_FLOAT_EQ(editor.last.compGain[b], editor.last.compGainCurve[b] * std::exp(3.0f * 0.115129255f));
}

TEST(SpectralEngine, SleepsAfterThreeSecondsOfSilenceAndWakesOnOneSample)
{
    Renderer r(48000.0, 512, 2);
    Signal loud(4800);
    std::vector<float> outL, outR;
    r.render(loud, 512, outL, outR);
    Signal quiet(144000 + 512);
    std::fill(quiet.left.begin(), quiet.left.end(), 0.0f);
    std::fill(quiet.right.begin(), quiet.right.end(), 0.0f);
    r.render(quiet, 512, outL, outR);
    EXPECT_TRUE(r.engine.sleeping());
    Signal still(1024);
    std::fill(still.left.begin(), still.left.end(), 0.0f);
    std::fill(still.right.begin(), still.right.end(), 0.0f);
    r.render(still, 512, outL, outR);
    for (float v : outL)
        ASSERT_EQ(v, 0.0f);
    still.right[700] = 1e-3f; // one sample, in input 1 only
    r.render(still, 512, outL, outR);
    EXPECT_FALSE(r.engine.sleeping());
    double energy = 0.0;
    for (int i = 512; i < 1024; ++i)
        energy += std::fabs(outR[i]);
    EXPECT_GT(energy, 0.0); // processing resumed in that block (the tail of the earlier signal)
}

TEST(SpectralEngine, NonFiniteInputNeverReachesTheOutput)
{
    Renderer r(48000.0, 256, 2);
    r.parameters.dryGainDb = 0.0f;
    r.parameters.vintage = true;
    Signal in(48000);
    for (int i = 1000; i < 1010; ++i) {
        in.left[i] = NAN;
        in.right[i] = i % 2 ? INFINITY : -INFINITY;
    }
    std::vector<float> outL, outR;
    r.render(in, 256, outL, outR);
    for (int i = 0; i < 48000; ++i) {
        ASSERT_TRUE(std::isfinite(outL[i])) << i;
        ASSERT_TRUE(std::isfinite(outR[i])) << i;
    }
    double late = 0.0;
    for (int i = 40000; i < 48000; ++i)
        late += std::fabs(outL[i]);
    EXPECT_GT(late / 8000.0, 0.01); // and it still makes sound afterwards
}

TEST(SpectralEngine, NoAllocationAfterResetWhateverTheSettings)
{
    SpectralEngine engine;
    EngineParameters p;
    p.vintage = true;
    Signal in(512);
    std::vector<float> outL(512), outR(512);
    const float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    for (int channels : {2, 1, 2}) {
        engine.reset(48000.0, 512, channels);
        testkit::AllocationTrap trap;
        for (int block = 0; block < 24; ++block) {
            p.selectivity = block % 6;
            p.rateMinHz = 5.0f + 40.0f * block;
            p.rateMaxHz = 24000.0f - 800.0f * block;
            p.listen = block % 5 == 0;
            p.compEnable = block % 7 != 0;
            p.sidechainEq.enabled = true;
            p.sidechainEq.bands[0] = {true, 100.0f + block, 6.0f, 12.0f};
            engine.render(inputs, channels, outputs, channels, 512 - block, p, nullptr);
        }
        EXPECT_EQ(trap.allocations(), 0u) << channels << " channels";
    }
}

TEST(SpectralEngine, SilenceBeforeTheFirstReset)
{
    SpectralEngine engine;
    std::vector<float> in(64, 0.5f), out(64, 7.0f);
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    engine.render(inputs, 1, outputs, 1, 64, EngineParameters{}, nullptr);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

} // namespace
