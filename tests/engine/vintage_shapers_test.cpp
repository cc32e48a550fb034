#include "engine/vintage_shapers.h"

#include "engine/vintage_shaper_build.h"
#include "tests/engine/kernel_build_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace zarn;

namespace {

TEST(TransformerStage, MixZeroIsTheIdentity)
{
    TransformerStage stage;
    stage.reset(48000.0f, 2);
    std::vector<double> a(512), b(512);
    for (int i = 0; i < 512; ++i)
        a[i] = b[i] = std::sin(i * 0.05) * 0.9;
    std::vector<double> original = a;
    double* buffers[2] = {a.data(), b.data()};
    stage.process(0.0, 0.23, 0.40975, buffers, 512);
    EXPECT_EQ(a, original);
    EXPECT_EQ(b, original);
}

TEST(TransformerStage, BandAroundCentrePassesAlmostClean)
{
    TransformerStage stage;
    stage.reset(48000.0f, 1);
    const int n = 48000;
    std::vector<double> x(n), in(n);
    for (int i = 0; i < n; ++i)
        x[i] = in[i] = std::sin(2.0 * std::numbers::pi * 840.0 * i / 48000.0);
    double* buffers[1] = {x.data()};
    stage.process(1.0, 0.23, 0.40975, buffers, n);
    double error = 0.0, energy = 0.0;
    for (int i = n / 2; i < n; ++i) {
        error += (x[i] - in[i]) * (x[i] - in[i]);
        energy += in[i] * in[i];
    }
    EXPECT_LT(error / energy, 0.01);
}

TEST(ShaperSine, MatchesTheLibrarySine)
{
    struct Range {
        double from, to;
    };
    // Around zero, the quadrant edges, the shapers' usual arguments, far out, and past the fast path.
    for (Range range : {Range{-1e-9, 1e-9}, Range{-4.0, 4.0}, Range{-40.0, 40.0}, Range{-1e5, 1e5}, Range{-1e7, 1e7}}) {
        const int n = 200001;
        for (int i = 0; i < n; ++i) {
            const double x = range.from + (range.to - range.from) * i / (n - 1);
            ASSERT_NEAR(shaperSine(x), std::sin(x), 4e-16 + 2e-16 * std::fabs(std::sin(x))) << x;
        }
    }
    for (double x : {std::numbers::pi / 2, -std::numbers::pi / 4, 3 * std::numbers::pi / 4, 0.0, -0.0})
        EXPECT_NEAR(shaperSine(x), std::sin(x), 4e-16) << x;
    EXPECT_TRUE(std::isnan(shaperSine(NAN)));
    EXPECT_TRUE(std::isnan(shaperSine(INFINITY)));
}

TEST(EvenHarmonicShaper, AddsAnEvenTerm)
{
    double x[3] = {1.0, -1.0, 0.0};
    double* buffers[1] = {x};
    shapeEvenHarmonics(1.0, buffers, 1, 3);
    EXPECT_NEAR(x[0] - 1.0, 0.0824, 0.0001);
    EXPECT_NEAR(x[1] + 1.0, 0.0824, 0.0001); // same sign on both polarities
    EXPECT_EQ(x[2], 0.0);
    double y[1] = {0.5};
    double* off[1] = {y};
    shapeEvenHarmonics(0.0, off, 1, 1);
    EXPECT_EQ(y[0], 0.5);
}

// Blocks are shaped a vector at a time, the last samples in a padded vector: a block must give the
// bits of the same samples one at a time, for arguments in every quadrant, past the fast range
// and not finite, so that the output never depends on the block size.
std::vector<double> awkwardSignal(int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 3.0 * std::sin(i * 0.37) + 0.7 * std::sin(i * 2.9);
    if (n > 12) {
        x[5] = 2.0e3;  // the even shaper's argument passes the fast range
        x[6] = -1.0e6; // the transformer's too
        x[9] = NAN;
        x[12] = INFINITY;
    }
    return x;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class VintageShapersByBuild : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_KERNEL_BUILD(VintageShapersByBuild);

TEST_P(VintageShapersByBuild, BlocksGiveTheBitsOfSingleSamples)
{
    const VintageShaperBuild& build = vintageShaperBuildOf(GetParam());
    for (int n : {1, 2, 3, 5, 63, 64, 65, 130, 511}) {
        const std::vector<double> source = awkwardSignal(n);
        std::vector<double> block = source, single = source;
        double* blockBuffers[1] = {block.data()};
        TransformerStage a, b;
        a.useBuild(build);
        b.useBuild(build);
        a.reset(44100.0f, 1);
        b.reset(44100.0f, 1);
        a.process(0.8, 0.23, 0.40975, blockBuffers, n);
        for (int i = 0; i < n; ++i) {
            double* at[1] = {single.data() + i};
            b.process(0.8, 0.23, 0.40975, at, 1);
        }
        EXPECT_TRUE(sameBits(block, single)) << "transformer, " << n << " frames";

        block = single = source;
        shapeEvenHarmonics(0.5, blockBuffers, 1, n, build);
        for (int i = 0; i < n; ++i) {
            double* at[1] = {single.data() + i};
            shapeEvenHarmonics(0.5, at, 1, 1, build);
        }
        EXPECT_TRUE(sameBits(block, single)) << "even harmonics, " << n << " frames";
    }
}

// The shapers' vector builds against shaperSine, which follows the library's sine.
TEST_P(VintageShapersByBuild, EvenHarmonicsFollowTheSine)
{
    std::vector<double> x = awkwardSignal(300), expected = x;
    double* buffers[1] = {x.data()};
    shapeEvenHarmonics(0.7, buffers, 1, 300, vintageShaperBuildOf(GetParam()));
    for (size_t i = 0; i < x.size(); ++i) {
        const double v = expected[i];
        const double want = v + std::sin(v * v * double(0.1806f)) * double(0.459f) * 0.7;
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(x[i])) << i;
        else
            EXPECT_NEAR(x[i], want, 1e-15 * std::max(1.0, std::fabs(want))) << i;
    }
}

TEST_P(VintageShapersByBuild, TransformerCurveFollowsTheSineOfEitherSign)
{
    // Arguments of the sine from -2e5 to 2e5, past the reduced range on both sides.
    std::vector<double> band(301), x(301);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = (double(i) - 150.0) / 150.0;
        band[i] = 0.25 * t;
        x[i] = band[i] + t * t * t * 1.2e5 + 0.37 * t;
    }
    const std::vector<double> in = x;
    const double mix = 0.8, k = 0.6, d = -0.54, sinD = std::sin(d);
    vintageShaperBuildOf(GetParam()).transformer(band.data(), x.data(), int(x.size()), mix, k, d, sinD);
    for (size_t i = 0; i < x.size(); ++i) {
        const double y = band[i];
        const double want = in[i] * (1.0 - mix) + mix * (y + k * (std::sin((in[i] - y) / k + d) - sinD));
        EXPECT_NEAR(x[i], want, 1e-15 * std::max(1.0, std::fabs(in[i]))) << i;
    }
}

} // namespace
