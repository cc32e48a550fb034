#include "engine/vintage_shapers.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
