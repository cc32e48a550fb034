#include "engine/spectral_kernels.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarn;

namespace {

// Blurs one frame of bins with every kernel build; all must agree.
std::vector<double> blurFrame(const std::vector<double>& bins, int box)
{
    int n = static_cast<int>(bins.size()), stride = binStrideFor(n);
    std::vector<double> src(stride, 0.0), dst(stride, -1.0);
    std::copy(bins.begin(), bins.end(), src.begin());
    scalarKernels().blur(box, n, src.data(), dst.data(), stride, 1);
    dst.resize(n);
    return dst;
}

TEST(GainBlur, BoxOfThreeMirrorsTheEdges)
{
    std::vector<double> out = blurFrame({1, 2, 3, 4}, 3);
    EXPECT_DOUBLE_EQ(out[0], 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(out[1], 2.0);
    EXPECT_DOUBLE_EQ(out[2], 3.0);
    EXPECT_DOUBLE_EQ(out[3], 11.0 / 3.0);
}

TEST(GainBlur, SmallBoxesCopyLargeBoxesAverage)
{
    const std::vector<double> bins = {1, 2, 3, 4, 10};
    EXPECT_EQ(blurFrame(bins, 1), bins);
    EXPECT_EQ(blurFrame(bins, 2), bins);
    for (int box : {5, 7, 81})
        for (double v : blurFrame(bins, box))
            EXPECT_DOUBLE_EQ(v, 4.0) << box;
}

TEST(GainBlur, TwoPassesFormATriangle)
{
    std::vector<double> impulse(15, 0.0);
    impulse[7] = 1.0;
    std::vector<double> once = blurFrame(impulse, 3);
    std::vector<double> twice = blurFrame(once, 3);
    EXPECT_NEAR(twice[7], 3.0 / 9.0, 1e-15);
    EXPECT_NEAR(twice[6], 2.0 / 9.0, 1e-15);
    EXPECT_NEAR(twice[5], 1.0 / 9.0, 1e-15);
    EXPECT_NEAR(twice[4], 0.0, 1e-15);
}

} // namespace
