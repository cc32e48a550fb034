/*
 * Checks the ERB bin planner and the sliding analyser that runs on its plans. planErbBins fills an
 * ErbBinPlan with the bin count, centre frequencies, window lengths, cycles and notes for a top
 * frequency, a cycle figure, a selectivity index and a sample rate. An analyser is reserved for a
 * rate and block size, configured with a plan's inputs, and then fed block by block through
 * analyse followed by resynthesise. The parameterised tests run for every kernel build and check
 * latency, independence from block size and mid-band gain.
 */
#include "engine/erb_analyser.h"

#include "tests/engine/kernel_build_param.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace zarn;

namespace {

struct PlanCase {
    float sampleRate;
    int counts[selectivityCount];
};

TEST(ErbBinPlan, BinCountsBySelectivityAndRate)
{
    // Index 0 gives the most bins, 64 at every rate. At the coarser indices a rate can lose a bin;
    // for example index 2 gives 45 bins at 48 kHz but 44 at 96 kHz.
    const PlanCase cases[] = {
        {48000.0f, {64, 55, 45, 35, 24, 19}},
        {44100.0f, {64, 54, 44, 34, 24, 18}},
        {96000.0f, {64, 54, 44, 34, 23, 18}},
    };
    for (const PlanCase& c : cases) {
        for (int sel = 0; sel < selectivityCount; ++sel) {
            ErbBinPlan plan;
            planErbBins(plan, 24000.0f, 5.0f, sel, c.sampleRate);
            EXPECT_EQ(plan.bins, c.counts[sel]) << c.sampleRate << " Hz, index " << sel;
        }
    }
}

TEST(ErbBinPlan, DefaultsAt48kHz)
{
    ErbBinPlan plan;
    planErbBins(plan, 24000.0f, 5.0f, 2, 48000.0f);
    ASSERT_EQ(plan.bins, 45);
    EXPECT_NEAR(plan.hz[0], 12.69f, 0.005f);
    // The lowest window holds only about a quarter cycle: 12.69 x 978 / 48000 ≈ 0.2585.
    EXPECT_EQ(plan.length[0], 978);
    EXPECT_NEAR(plan.cycles[0], 0.2585f, 0.001f); // less than one cycle per window
    EXPECT_TRUE(plan.nyquistBin);
    // The top bin sits at Nyquist with 5 cycles in 10 samples (24000 x 10 / 48000 = 5).
    EXPECT_EQ(plan.hz[44], 24000.0f);
    EXPECT_EQ(plan.length[44], 10);
    EXPECT_EQ(plan.cycles[44], 5.0f);

    planErbBins(plan, 24000.0f, 5.0f, 0, 48000.0f);
    // At index 0 the 64th bin stays below Nyquist, at about 23087 Hz.
    EXPECT_FALSE(plan.nyquistBin);
    EXPECT_NEAR(plan.hz[63], 23087.0f, 1.0f);
}

TEST(ErbBinPlan, VintageRangeAtCoarsestSelectivity)
{
    ErbBinPlan plan;
    planErbBins(plan, 2500.0f, 1000.0f, 5, 48000.0f);
    ASSERT_EQ(plan.bins, 3);
    EXPECT_NEAR(plan.hz[0], 1284.0f, 1.0f);
    EXPECT_NEAR(plan.hz[1], 1753.0f, 1.0f);
    EXPECT_NEAR(plan.hz[2], 2367.0f, 1.0f);
    EXPECT_FALSE(plan.nyquistBin);
    // Notes follow the MIDI scale, with 440 Hz as note 69 and 12 notes per octave.
    EXPECT_NEAR(plan.note[0], std::log2(plan.hz[0] / 440.0f) * 12.0f + 69.0f, 1e-4f);
}

// Feeds a unit impulse at sample 0 in blocks of `block`, with the last block shorter when total is
// not a multiple of it. Each block is analysed and then resynthesised into the matching slice of
// the output.
std::vector<double> impulseResponse(ErbSlidingAnalyser& analyser, int total, int block)
{
    std::vector<double> in(total, 0.0), out(total, 0.0);
    in[0] = 1.0;
    for (int at = 0; at < total; at += block) {
        int n = std::min(block, total - at);
        analyser.analyse(in.data() + at, n);
        analyser.resynthesise(out.data() + at, n);
    }
    return out;
}

// Even windows centre on the latency, odd ones half a sample earlier: where odd windows dominate
// the top bins (indices 0 and 4) the peak falls between the latency and the sample before.
class ErbSlidingAnalyserByBuild : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_KERNEL_BUILD(ErbSlidingAnalyserByBuild);

TEST_P(ErbSlidingAnalyserByBuild, ImpulsePeaksAtTheLatency)
{
    for (int sel = 0; sel < selectivityCount; ++sel) {
        ErbSlidingAnalyser analyser;
        analyser.useKernels(kernelsOf(GetParam()));
        analyser.reserve(48000.0f, 64);
        analyser.configure(24000.0f, 5.0f, sel);
        // The latency is 2592 samples at every selectivity, so one peak position is expected
        // across all indices.
        ASSERT_EQ(analyser.latency(), 2592);
        std::vector<double> out = impulseResponse(analyser, 6000, 64);
        auto peak = std::max_element(out.begin(), out.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        if (sel == 0 || sel == 4) {
            EXPECT_NEAR(peak - out.begin(), 2591.5, 0.5) << "selectivity index " << sel;
            EXPECT_GT(out[2592], 0.5);
        } else {
            EXPECT_EQ(peak - out.begin(), 2592) << "selectivity index " << sel;
            EXPECT_NEAR(*peak, 1.0, 0.1) << "selectivity index " << sel;
        }
    }
}

TEST_P(ErbSlidingAnalyserByBuild, BlockSizeDoesNotChangeTheResult)
{
    ErbSlidingAnalyser a, b;
    a.useKernels(kernelsOf(GetParam()));
    b.useKernels(kernelsOf(GetParam()));
    a.reserve(44100.0f, 64);
    b.reserve(44100.0f, 64);
    a.configure(24000.0f, 5.0f, 3);
    b.configure(24000.0f, 5.0f, 3);
    // Blocks of 17 divide neither 64 nor 4000, so state carried wrongly across block edges would
    // show as a difference larger than 1e-12.
    std::vector<double> oa = impulseResponse(a, 4000, 64), ob = impulseResponse(b, 4000, 17);
    for (size_t i = 0; i < oa.size(); ++i)
        ASSERT_NEAR(oa[i], ob[i], 1e-12) << i;
}

TEST_P(ErbSlidingAnalyserByBuild, MidBandSineComesBackAtAboutUnityGain)
{
    ErbSlidingAnalyser analyser;
    analyser.useKernels(kernelsOf(GetParam()));
    analyser.reserve(48000.0f, 64);
    analyser.configure(24000.0f, 5.0f, 2);
    const int total = 48000;
    std::vector<double> in(total), out(total);
    for (int i = 0; i < total; ++i)
        in[i] = std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0);
    for (int at = 0; at < total; at += 64) {
        analyser.analyse(in.data() + at, 64);
        analyser.resynthesise(out.data() + at, 64);
    }
    double peak = 0.0;
    // Only the second half of the second is measured, well past the 2592-sample latency.
    for (int i = total / 2; i < total; ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 1.0, 0.25);
}

TEST(ErbSlidingAnalyser, ReserveKeepsHistoryConfigureClearsIt)
{
    ErbSlidingAnalyser analyser;
    analyser.reserve(48000.0f, 64);
    analyser.configure(24000.0f, 5.0f, 2);
    std::vector<double> ones(64, 1.0), out(64);
    analyser.analyse(ones.data(), 64);
    // A repeated reserve with the same rate and block size keeps the 45-bin plan. A later
    // configure changes the plan to 3 bins and clears the history, so the earlier block of ones
    // leaves no trace in the output.
    analyser.reserve(48000.0f, 64); // same rate and size: nothing changes
    EXPECT_EQ(analyser.bins(), 45);
    analyser.configure(2500.0f, 1000.0f, 5);
    EXPECT_EQ(analyser.bins(), 3);
    std::vector<double> zeros(64, 0.0);
    analyser.analyse(zeros.data(), 64);
    analyser.resynthesise(out.data(), 64);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
}

} // namespace
