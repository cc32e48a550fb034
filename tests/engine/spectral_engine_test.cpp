#include "engine/spectral_engine.h"

#include "core/errors.h"
#include "tests/engine/kernel_build_param.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <string>
#include <utility>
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
    Renderer(double sampleRate, int maxFrames, int channels, KernelBuild build = chosenKernelBuild())
    {
        engine.useKernelBuild(build);
        engine.reset(sampleRate, maxFrames, channels);
    }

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

// The output must not depend on how the host cuts the stream into blocks, nor on which chunk the
// editor's feedback frame falls in: every step works per sample or per frame, whatever its
// vectors and chunks. The scalar build gives the same bits. Only the vector builds' analysis may
// round apart where a block ends (its states change form there, about 1e-16 of a bin): a sample
// may then land one float step away, or in a decaying tail less than 1e-12 away (-240 dBFS),
// while a sample taken out of turn, such as a noise value, differs by far more (1e-7 here).
bool sameRender(float a, float b, bool exact)
{
    return a == b || (!exact && (std::nextafter(a, b) == b || std::fabs(a - b) < 1e-12f));
}

class SpectralEngineByBuild : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_KERNEL_BUILD(SpectralEngineByBuild);

TEST_P(SpectralEngineByBuild, BlockSizesGiveTheSameOutput)
{
    const Signal in(6000);
    for (bool finest : {false, true}) {
        EngineParameters p;
        if (finest) {
            p.selectivity = 5;
            p.vintage = true;
        }
        Renderer whole(48000.0, 512, 2, GetParam());
        whole.parameters = p;
        whole.engine.reset(48000.0, 512, 2, p);
        std::vector<float> wholeL, wholeR;
        whole.render(in, 512, wholeL, wholeR);
        for (int block : {1, 3, 61, 100, 129}) {
            Renderer cut(48000.0, 512, 2, GetParam());
            cut.parameters = p;
            cut.engine.reset(48000.0, 512, 2, p);
            std::vector<float> cutL, cutR;
            cut.render(in, block, cutL, cutR);
            const std::string what = std::to_string(block) + (finest ? " finest" : " default");
            ASSERT_EQ(cutL.size(), wholeL.size());
            for (size_t i = 0; i < wholeL.size(); ++i) {
                ASSERT_PRED3(sameRender, cutL[i], wholeL[i], GetParam() == KernelBuild::scalar) << what << " at " << i;
                ASSERT_PRED3(sameRender, cutR[i], wholeR[i], GetParam() == KernelBuild::scalar) << what << " at " << i;
            }
        }
    }
}

// A stream of signal and digital silence: (frames, true for signal) runs, the signal's frames
// taken from one Signal in turn.
Signal streamOf(std::initializer_list<std::pair<int, bool>> runs)
{
    int total = 0, sounding = 0;
    for (auto [frames, signal] : runs) {
        total += frames;
        sounding += signal ? frames : 0;
    }
    const Signal source(std::max(sounding, 1));
    Signal stream(total);
    int at = 0, from = 0;
    for (auto [frames, signal] : runs) {
        for (int i = 0; i < frames; ++i, ++at) {
            stream.left[at] = signal ? source.left[from + i] : 0.0f;
            stream.right[at] = signal ? source.right[from + i] : 0.0f;
        }
        from += signal ? frames : 0;
    }
    return stream;
}

// Both channels of a fresh engine's output, from frame `from` on, the stream cut into blocks.
std::vector<float> renderedFrom(const Signal& in, int from, int block, KernelBuild build,
                                const EngineParameters& p = {})
{
    Renderer r(48000.0, 512, 2, build);
    r.parameters = p;
    r.engine.reset(48000.0, 512, 2, p);
    std::vector<float> outL, outR;
    r.render(in, block, outL, outR);
    std::vector<float> both(outL.begin() + from, outL.end());
    both.insert(both.end(), outR.begin() + from, outR.end());
    return both;
}

// A render is the same however long the host ran the plug-in on silence before it (a host may play
// a varying stretch of silence after the activation, before an export starts), past the wet path's
// fade-in (16000 frames) and past the 3 s after which the plug-in sleeps, with the slowest dynamics.
// Bit for bit in every build where the host's blocks fall alike around the signal.
TEST_P(SpectralEngineByBuild, SilenceBeforeASignalChangesNothingAfterIt)
{
    const int signal = 5000, tail = 4000, first = 16384;
    EngineParameters slow;
    slow.releaseMs = 2000.0f;
    slow.attackLowMs = slow.attackHighMs = 500.0f;
    const std::vector<float> reference =
        renderedFrom(streamOf({{first, false}, {signal, true}, {tail, false}}), first, 512, GetParam(), slow);
    // Whole blocks more, and then blocks that fall elsewhere around the signal.
    for (int lead : {first + 512, first + 512 * 60, first + 512 * 290, 16385, 144000 + 700}) {
        const std::vector<float> later =
            renderedFrom(streamOf({{lead, false}, {signal, true}, {tail, false}}), lead, 512, GetParam(), slow);
        const bool exact = GetParam() == KernelBuild::scalar || (lead - first) % 512 == 0;
        ASSERT_EQ(later.size(), reference.size());
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_PRED3(sameRender, later[i], reference[i], exact) << "after " << lead << " frames of silence, at " << i;
    }
}

// The same holds for the host's block sizes across the plug-in's sleep and its waking in the middle
// of a block: it sleeps after exactly 3 s of silence and wakes at the first sample that is not.
TEST_P(SpectralEngineByBuild, BlockSizesGiveTheSameOutputAcrossSleep)
{
    const Signal in = streamOf({{3000, true}, {144000 + 333, false}, {3000, true}, {3000, false}});
    const std::vector<float> whole = renderedFrom(in, 0, 512, GetParam());
    for (int block : {61, 509, 1000}) {
        const std::vector<float> cut = renderedFrom(in, 0, block, GetParam());
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_PRED3(sameRender, cut[i], whole[i], GetParam() == KernelBuild::scalar)
                << "blocks of " << block << ", at " << i;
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

TEST_P(SpectralEngineByBuild, NonFiniteInputNeverReachesTheOutput)
{
    Renderer r(48000.0, 256, 2, GetParam());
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

TEST_P(SpectralEngineByBuild, NoAllocationAfterResetWhateverTheSettings)
{
    SpectralEngine engine;
    engine.useKernelBuild(GetParam());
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
        for (int block = 0; block < 30; ++block) // the last settings hold: the analysis is rebuilt
            engine.render(inputs, channels, outputs, channels, 512, p, nullptr);
        EXPECT_EQ(engine.compander().maxHz(), p.rateMaxHz);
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

// Renders a mono signal through a fresh engine in the given build in blocks of 256; `change` may
// alter the parameters before each block (its argument is the block's first frame).
template <typename Change>
std::vector<float> renderMono(const std::vector<float>& in, double sampleRate, EngineParameters p, KernelBuild build,
                              Change&& change)
{
    SpectralEngine engine;
    engine.useKernelBuild(build);
    engine.reset(sampleRate, 512, 1, p);
    std::vector<float> out(in.size());
    for (size_t at = 0; at < in.size(); at += 256) {
        change(p, static_cast<int64_t>(at));
        const int frames = static_cast<int>(std::min<size_t>(256, in.size() - at));
        const float* inputs[1] = {in.data() + at};
        float* outputs[1] = {out.data() + at};
        engine.render(inputs, 1, outputs, 1, frames, p, nullptr);
    }
    return out;
}

std::vector<float> renderMono(const std::vector<float>& in, double sampleRate, const EngineParameters& p,
                              KernelBuild build = chosenKernelBuild())
{
    return renderMono(in, sampleRate, p, build, [](EngineParameters&, int64_t) {});
}

double rmsDb(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / double(to - from) + 1e-30);
}

TEST_P(SpectralEngineByBuild, RatesTheAnalysisServesGiveFiniteOutputAndOthersPassTheInputThroughDelayed)
{
    for (double rate : {0.0, -48000.0, double(NAN), double(INFINITY)}) {
        SpectralEngine engine;
        engine.reset(rate, 512, 2);
        EXPECT_FALSE(engine.ready()) << rate;
    }
    // A huge sample, a NaN and a block longer than the reset's maximum on the way.
    Signal in(6000);
    in.left[100] = 1e30f;
    in.right[200] = NAN;
    for (double rate : {1e-3, 1000.0, 1234.5678, 7999.0, 768001.0, 1234567.8, 1e12}) {
        Renderer r(rate, 512, 2, GetParam());
        ASSERT_TRUE(r.engine.ready() && r.engine.passesThrough()) << rate;
        EXPECT_FALSE(SpectralEngine::analysisServes(rate)) << rate;
        const int latency = r.engine.latency();
        EXPECT_EQ(latency, SpectralEngine::latencyFor(rate));
        EXPECT_LE(latency, 129600) << "bounded at absurd rates";
        std::vector<float> outL, outR;
        r.render(in, 1500, outL, outR);
        for (int i = 0; i < 6000; ++i) {
            const auto expected = [&](const std::vector<float>& x) {
                const float v = i >= latency ? x[size_t(i - latency)] : 0.0f;
                return std::isfinite(v) ? std::clamp(v, -10.0f, 10.0f) : 0.0f;
            };
            ASSERT_EQ(outL[size_t(i)], expected(in.left)) << rate << " Hz, frame " << i;
            ASSERT_EQ(outR[size_t(i)], expected(in.right)) << rate << " Hz, frame " << i;
        }
    }
    EXPECT_EQ(SpectralEngine::latencyFor(1234567.8), 66667);
    EXPECT_EQ(SpectralEngine::latencyFor(48000.0), 2592);
    for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
        const Signal in(static_cast<int>(rate * 0.25), rate);
        for (int selectivity : {0, 5}) {
            for (bool vintage : {false, true}) {
                EngineParameters p;
                p.selectivity = selectivity;
                p.vintage = vintage;
                p.rateMinHz = 5.0f;
                p.dryGainDb = 0.0f;
                const std::vector<float> out = renderMono(in.left, rate, p, GetParam());
                size_t bad = 0;
                for (float v : out)
                    bad += std::isfinite(v) && std::fabs(v) < 100.0f ? 0 : 1;
                EXPECT_EQ(bad, 0u) << rate << " Hz, selectivity " << selectivity << ", vintage " << vintage;
            }
        }
    }
}

TEST_P(SpectralEngineByBuild, OneHugeInputSampleIsForgottenWithinTheTail)
{
    // Bursts of a sine: the followers see the programme move, as with music.
    const double rate = 48000.0;
    std::vector<float> reference(static_cast<size_t>(rate * 5.5));
    for (size_t i = 0; i < reference.size(); ++i)
        reference[i] = float(((i / 4800) % 4 == 1 ? 0.5 : 0.1) * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
    const size_t spikeAt = static_cast<size_t>(rate * 2);
    const size_t tailEnd = spikeAt + static_cast<size_t>(rate * 3); // the tail time after the spike
    const double expected =
        rmsDb(renderMono(reference, rate, EngineParameters{}, GetParam()), tailEnd, reference.size());
    for (float spike : {100.0f, -1e20f, 3.4e38f}) {
        std::vector<float> in = reference;
        in[spikeAt] = spike;
        const std::vector<float> out = renderMono(in, rate, EngineParameters{}, GetParam());
        EXPECT_NEAR(rmsDb(out, tailEnd, out.size()), expected, 1.0) << "spike " << spike;
    }
}

TEST(SpectralEngine, OnlyTheOutputsGivenAreWritten)
{
    SpectralEngine engine;
    engine.reset(48000.0, 512, 2);
    Signal in(512);
    std::vector<float> out(512, NAN);
    const float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {out.data(), nullptr}; // a host that hands one output to a stereo reset
    for (int block = 0; block < 400; ++block) // past the 3 s tail into sleep, where outputs are zeroed too
        engine.render(inputs, 2, outputs, 1, block < 10 ? 512 : 0, EngineParameters{}, nullptr);
    std::vector<float> silence(512, 0.0f);
    const float* quiet[2] = {silence.data(), silence.data()};
    for (int block = 0; block < 300; ++block)
        engine.render(quiet, 2, outputs, 1, 512, EngineParameters{}, nullptr);
    EXPECT_TRUE(engine.sleeping());
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(SpectralEngine, AFailedResetLeavesSilenceUntilTheNextReset)
{
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "this build cannot make malloc fail";
    SpectralEngine engine;
    {
        testkit::AllocationFailure failing;
        EXPECT_THROW(engine.reset(48000.0, 512, 2), norix::OutOfMemoryError);
    }
    EXPECT_FALSE(engine.ready());
    Signal in(512);
    std::vector<float> outL(512, NAN), outR(512, NAN);
    const float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    engine.render(inputs, 2, outputs, 2, 512, EngineParameters{}, nullptr);
    for (size_t i = 0; i < 512; ++i)
        ASSERT_TRUE(outL[i] == 0.0f && outR[i] == 0.0f) << i;

    engine.reset(48000.0, 512, 2);
    ASSERT_TRUE(engine.ready());
    EngineParameters p;
    p.dryGainDb = 0.0f;
    double energy = 0.0;
    for (int block = 0; block < 10; ++block) {
        engine.render(inputs, 2, outputs, 2, 512, p, nullptr);
        for (float v : outL)
            energy += double(v) * v;
    }
    EXPECT_GT(energy, 0.0);
}

// A host ramp moves Rate Max in many small steps; each rebuild of the analysis restarts its
// history and fades the wet path in, so only the settled value may rebuild it.
TEST(SpectralEngine, ARampOfTheAnalysisRangeCostsOneFadeIn)
{
    const double rate = 48000.0;
    std::vector<float> in(static_cast<size_t>(rate * 4));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.3 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
    EngineParameters p;
    p.vintage = true;
    p.rateMinHz = 20.0f;
    p.rateMaxHz = 20000.0f;
    const double steady = rmsDb(renderMono(in, rate, p), in.size() / 2, in.size());
    struct Ramp {
        int64_t stepFrames; // a new value this often (every block, or every 107 ms)
        float stepHz;
    };
    for (const Ramp ramp : {Ramp{256, -4.0f}, Ramp{5136, -10.0f}, Ramp{5136, 10.0f}}) {
        const std::vector<float> out = renderMono(in, rate, p, chosenKernelBuild(), [&](EngineParameters& q, int64_t at) {
            q.rateMaxHz = 20000.0f + ramp.stepHz * static_cast<float>(at / ramp.stepFrames);
        });
        EXPECT_NEAR(rmsDb(out, in.size() / 2, in.size()), steady, 1.0)
            << "a step every " << ramp.stepFrames << " frames";
    }
}


// With the compressor, the expander and both equalisers off, the wet path is the analysis and
// resynthesis alone. Its magnitude response (from the impulse response, 40 Hz .. 16 kHz) is not
// perfectly flat: the sum of the bins lies about 0.6 dB above unity with a slow ripple, and rolls
// off towards 40 Hz, by the design of the bank (window, bin spacing, edge-bin factors); the table
// holds the figures measured. The margin catches one band 1 to 3 dB off, a missing band, a level
// 0.15 dB off or a wrong edge-bin factor. Selectivity 0 and 1 ripple by several dB at some
// rates (up to -5.3 .. +2.3 dB at 96 kHz) and are left out.
struct Flatness {
    double rate;
    int selectivity;
    double lowestDb, lowestAbove100HzDb, highestDb;
};

constexpr Flatness flatnessTable[] = {
    {44100.0, 2, -0.65, -0.65, 1.00}, {44100.0, 3, -0.38, 0.52, 0.78}, {44100.0, 4, -0.90, 0.44, 0.65},
    {44100.0, 5, -0.65, 0.44, 0.71},  {48000.0, 2, -0.21, 0.36, 0.82}, {48000.0, 3, -0.28, 0.51, 0.78},
    {48000.0, 4, -0.86, 0.45, 0.63},  {48000.0, 5, -0.44, 0.45, 0.73}, {96000.0, 2, 0.10, 0.46, 0.93},
    {96000.0, 3, 0.50, 0.53, 0.77},   {96000.0, 4, -0.54, 0.40, 0.69}, {96000.0, 5, -0.42, 0.27, 0.68},
};

// |sum of h[from + i] e^(-i w i)| in dB, the phasor advanced by multiplication (exact enough over
// the 10k taps used here).
double magnitudeDb(const std::vector<float>& h, size_t from, size_t count, double hz, double rate)
{
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (size_t i = 0; i < count; ++i, phasor *= step)
        sum += double(h[from + i]) * phasor;
    return 20.0 * std::log10(std::abs(sum));
}

TEST_P(SpectralEngineByBuild, AnalysisAndResynthesisAloneAreFlatWithinTheDesignRipple)
{
    constexpr double marginDb = 0.15;
    constexpr int points = 160;
    for (const Flatness& row : flatnessTable) {
        EngineParameters p;
        p.selectivity = row.selectivity;
        p.compEnable = false;
        p.sidechainEq.enabled = false;
        p.outputEq.enabled = false;
        // The wet path fades in over 1/3 s after the analysis is built; every window has ended
        // by twice the latency after the impulse.
        const size_t impulseAt = static_cast<size_t>(row.rate / 3.0) + 256;
        const size_t span = 2 * static_cast<size_t>(SpectralEngine::latencyFor(row.rate));
        std::vector<float> in(impulseAt + span, 0.0f);
        in[impulseAt] = 1.0f;
        const std::vector<float> h = renderMono(in, row.rate, p, GetParam());
        double lowest = INFINITY, lowestAbove100Hz = INFINITY, highest = -INFINITY;
        for (int k = 0; k < points; ++k) {
            const double hz = 40.0 * std::pow(16000.0 / 40.0, double(k) / (points - 1));
            const double db = magnitudeDb(h, impulseAt, span, hz, row.rate);
            lowest = std::min(lowest, db);
            if (hz >= 100.0)
                lowestAbove100Hz = std::min(lowestAbove100Hz, db);
            highest = std::max(highest, db);
        }
        const auto where = testing::Message() << row.rate << " Hz, Selectivity " << row.selectivity;
        EXPECT_GE(lowest, row.lowestDb - marginDb) << where;
        EXPECT_GE(lowestAbove100Hz, row.lowestAbove100HzDb - marginDb) << where;
        EXPECT_LE(highest, row.highestDb + marginDb) << where;
    }
}

// The whole engine in every vector build against the scalar build, on a tone that starts after
// silence. Each kernel stays within rounding of its reference (the kernels' own tests); over the
// engine the gain path's single precision and its feedback (followers, smoothing) part the
// outputs by about 1e-6 of their peak at most, far below anything heard. Stacked sidechain gain
// (bands at one bin's frequency, each +36 dB at the narrowest width, so over 300 dB there) lets the
// detector hear the analysis down to its rounding: the frame before a bin's window first reaches
// the tone must be as silent in every build as in the scalar one, or the compressor's attack
// starts a frame early there.
struct AgainstScalar {
    const char* name;
    double rate;
    int block;
    float toneHz;
    EngineParameters parameters;
};

// A bin's centre at 48 kHz, Selectivity 3.
constexpr float stackedHz = 2822.8f;

EngineParameters stackedSidechain(int bands)
{
    EngineParameters p;
    p.inputGainDb = 18.0f;
    p.compRatio = 100.0f;
    p.compThresholdDb = -50.0f;
    p.sidechainEq.enabled = true;
    p.sidechainEq.tiltDb = 3.0f;
    for (int k = 0; k < bands; ++k)
        p.sidechainEq.bands[k] = {true, stackedHz, 36.0f, 2.5f};
    return p;
}

std::vector<AgainstScalar> againstScalarCases()
{
    EngineParameters finest;
    finest.selectivity = 5;
    finest.vintage = true;
    EngineParameters coarsest;
    coarsest.selectivity = 0;
    coarsest.linkBandsPercent = 0.0f;
    coarsest.stereoLinkPercent = 0.0f;
    return {
        {"default", 48000.0, 512, 1000.0f, EngineParameters{}},
        {"finest, Vintage", 44100.0, 61, 1000.0f, finest},
        {"coarsest, unlinked", 96000.0, 128, 1000.0f, coarsest},
        {"4 stacked sidechain bands", 48000.0, 512, stackedHz, stackedSidechain(4)},
        {"5 stacked sidechain bands", 48000.0, 333, stackedHz, stackedSidechain(5)},
    };
}

// Silence until the wet path has faded in after the reset, then a tone at its loudest over the
// test signal.
Signal toneAfterSilence(double rate, float toneHz)
{
    Signal in(static_cast<int>(rate * 0.7), rate);
    const size_t onset = static_cast<size_t>(rate * 0.4);
    for (std::vector<float>* x : {&in.left, &in.right})
        for (size_t i = 0; i < x->size(); ++i) {
            const double t = double(i) - double(onset);
            (*x)[i] = i < onset ? 0.0f : (*x)[i] + float(0.9 * std::cos(2.0 * std::numbers::pi * toneHz * t / rate));
        }
    return in;
}

class SpectralEngineAgainstScalar : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_VECTOR_KERNEL_BUILD(SpectralEngineAgainstScalar);

TEST_P(SpectralEngineAgainstScalar, FollowsTheScalarBuild)
{
    constexpr float tolerance = 1e-5f; // of the output's peak: -100 dB
    for (const AgainstScalar& c : againstScalarCases()) {
        const Signal in = toneAfterSilence(c.rate, c.toneHz);
        std::vector<float> expected[2], actual[2];
        Renderer reference(c.rate, 512, 2, KernelBuild::scalar), build(c.rate, 512, 2, GetParam());
        reference.parameters = build.parameters = c.parameters;
        reference.render(in, c.block, expected[0], expected[1]);
        build.render(in, c.block, actual[0], actual[1]);
        for (int ch = 0; ch < 2; ++ch) {
            float peak = 0.0f, worst = 0.0f;
            size_t worstAt = 0;
            for (size_t i = 0; i < expected[ch].size(); ++i) {
                peak = std::max(peak, std::fabs(expected[ch][i]));
                if (std::fabs(actual[ch][i] - expected[ch][i]) > worst) {
                    worst = std::fabs(actual[ch][i] - expected[ch][i]);
                    worstAt = i;
                }
            }
            EXPECT_LE(worst, tolerance * peak) << c.name << ", channel " << ch << ": "
                                               << 20.0 * std::log10(worst / peak) << " dB of the peak at frame "
                                               << worstAt;
        }
    }
}

} // namespace
