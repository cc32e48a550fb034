/*
 * Tests SpectralCompander in each kernel build through CompanderFixture. The fixture resets it for
 * 48 kHz, feeds it 512-sample blocks of a 300 Hz sine on the left and a 2 kHz sine on the right,
 * and reads the gains written into a FeedbackRecord. The tests check unity gain at ratio 1 and
 * with the compressor off or in Listen, a gain floor under heavy compression, the sizes from
 * bandLinkBoxes, and when the fade-in ramp restarts.
 */
#include "engine/spectral_compander.h"

#include "tests/engine/kernel_build_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace zarn;

namespace {

struct CompanderFixture {
    SpectralCompander compander;
    FeedbackRecord record;
    std::vector<double> inL, inR, wetL, wetR;

    // The kernels are chosen before the reset, so the reset sets the compander up for that build.
    explicit CompanderFixture(KernelBuild build, int channels = 2)
    {
        compander.useKernels(kernelsOf(build));
        compander.reset(channels, 48000.0f);
    }

    // The time index starts from k = 0 at every call, so each call restarts both sines at phase
    // zero.
    void run(const CompanderSettings& s, int blocks, double amplitude = 0.5)
    {
        for (int k = 0; k < blocks; ++k) {
            inL.resize(512);
            inR.resize(512);
            wetL.assign(512, 0.0);
            wetR.assign(512, 0.0);
            for (int i = 0; i < 512; ++i) {
                double t = (k * 512 + i) / 48000.0;
                inL[i] = amplitude * std::sin(2.0 * std::numbers::pi * 300.0 * t);
                inR[i] = amplitude * std::sin(2.0 * std::numbers::pi * 2000.0 * t);
            }
            const double* in[2] = {inL.data(), inR.data()};
            double* wet[2] = {wetL.data(), wetR.data()};
            compander.process(s, in, wet, 512, FeedbackTap{&record, true, 511});
        }
    }
};

class SpectralCompanderByBuild : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_KERNEL_BUILD(SpectralCompanderByBuild);

TEST_P(SpectralCompanderByBuild, RatioOneGivesUnityGain)
{
    CompanderFixture fx(GetParam());
    CompanderSettings s;
    s.ratio = 1.0f;
    s.threshold = -80.0f;
    fx.run(s, 20);
    for (int b = 0; b < fx.record.binCount; ++b)
        EXPECT_NEAR(fx.record.compGain[b], 1.0f, 1e-6f) << b;
}

TEST_P(SpectralCompanderByBuild, LoudSignalIsCompressedButNeverBelowTheFloor)
{
    CompanderFixture fx(GetParam());
    CompanderSettings s;
    s.ratio = 100.0f;
    s.threshold = -100.0f;
    s.bandLink = 0.0f;
    fx.run(s, 40, 1.0);
    float lowest = 1.0f;
    for (int b = 0; b < fx.record.binCount; ++b)
        lowest = std::min(lowest, fx.record.compGain[b]);
    EXPECT_LT(lowest, 0.01f);
    // The gain may go far down but not below 0.000237, allowing 0.1% for rounding.
    EXPECT_GE(lowest, 0.000237f * 0.999f);
}

TEST_P(SpectralCompanderByBuild, CompressorOffOrListenGivesUnityGains)
{
    for (bool listen : {false, true}) {
        CompanderFixture fx(GetParam());
        CompanderSettings s;
        s.compOn = listen;
        s.listen = listen;
        fx.run(s, 4);
        for (int b = 0; b < fx.record.binCount; ++b)
            EXPECT_EQ(fx.record.compGain[b], 1.0f);
        EXPECT_EQ(fx.record.expGain[0], 1.0f);
        EXPECT_EQ(fx.record.expLevel[0], 1e-5f);
        // The default settings at 48 kHz give 45 bins, whether or not Listen is on.
        EXPECT_EQ(fx.record.binCount, 45);
        EXPECT_NEAR(fx.record.binHz[0], 12.69f, 0.01f);
    }
}

TEST(SpectralCompander, BandLinkBoxes)
{
    // No link gives boxes of one bin; full link over 40 bins gives 81, that is 2 * 40 + 1.
    EXPECT_EQ(bandLinkBoxes(40, 0.0f).first, 1);
    EXPECT_EQ(bandLinkBoxes(40, 0.0f).second, 1);
    EXPECT_EQ(bandLinkBoxes(40, 1.0f).first, 81);
    EXPECT_EQ(bandLinkBoxes(40, 1.0f).second, 81);
    BandLinkBoxes half = bandLinkBoxes(45, 0.5f); // s = round(sqrt(91)) = 10
    EXPECT_EQ(half.first, 11);
    EXPECT_EQ(half.second, 9);
    // A NaN link amount gives the same one-bin box as no link.
    EXPECT_EQ(bandLinkBoxes(45, NAN).first, 1);
}

TEST_P(SpectralCompanderByBuild, FadeInRules)
{
    CompanderFixture fx(GetParam());
    CompanderSettings s;
    fx.run(s, 1);
    EXPECT_LT(fx.compander.fadeInRamp(), 1.0); // a configuration fades in
    EXPECT_EQ(fx.wetL[0], 0.0);
    fx.run(s, 40);
    EXPECT_EQ(fx.compander.fadeInRamp(), 1.0);
    s.compOn = false;
    fx.run(s, 1);
    EXPECT_LT(fx.compander.fadeInRamp(), 1.0); // Comp Enable off fades in
    fx.run(s, 40);
    s.compOn = true;
    fx.run(s, 1);
    EXPECT_EQ(fx.compander.fadeInRamp(), 1.0); // switching it on does not
    s.listen = true;
    fx.run(s, 1);
    EXPECT_LT(fx.compander.fadeInRamp(), 1.0); // toggling Listen does
    fx.run(s, 40);
    s.listen = false;
    fx.run(s, 1);
    EXPECT_LT(fx.compander.fadeInRamp(), 1.0);
}

TEST_P(SpectralCompanderByBuild, EveryResetRestartsTheFadeIn)
{
    // fresh has run one block after its first reset; fx runs 40, then is reset and run one block,
    // and its ramp must equal fresh's.
    CompanderFixture fresh(GetParam()), fx(GetParam());
    CompanderSettings s;
    fresh.run(s, 1);
    fx.run(s, 40);
    // Same rate, range and channels (the analysis is kept), then one channel (it is rebuilt).
    for (int channels : {2, 1}) {
        fx.compander.reset(channels, 48000.0f);
        fx.run(s, 1);
        EXPECT_EQ(fx.compander.fadeInRamp(), fresh.compander.fadeInRamp()) << channels;
    }
}

} // namespace
