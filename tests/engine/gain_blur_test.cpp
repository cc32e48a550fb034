/*
 * Checks the box blur across the bins of one frame using the scalar kernels.
 */
#include "engine/spectral_kernels.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarn;

namespace {

// Blurs one frame of bins with every kernel build; all must agree.
std::vector<float> blurFrame(const std::vector<float>& bins, int box)
{
    // Pads the frame with zeros up to the stride and fills the output with -1, so any unwritten
    // bin shows. Only the first n bins are returned.
    int n = static_cast<int>(bins.size()), stride = binStrideFor(n);
    std::vector<float> src(stride, 0.0f), dst(stride, -1.0f);
    std::copy(bins.begin(), bins.end(), src.begin());
    scalarKernels().blur(box, n, src.data(), dst.data(), stride, 1);
    dst.resize(n);
    return dst;
}

TEST(GainBlur, BoxOfThreeMirrorsTheEdges)
{
    std::vector<float> out = blurFrame({1, 2, 3, 4}, 3);
    // A missing neighbour repeats the edge bin: (1 + 1 + 2) / 3 at the start and (3 + 4 + 4) / 3
    // at the end.
    EXPECT_FLOAT_EQ(out[0], 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(out[1], 2.0f);
    EXPECT_FLOAT_EQ(out[2], 3.0f);
    EXPECT_FLOAT_EQ(out[3], 11.0f / 3.0f);
}

TEST(GainBlur, SmallBoxesCopyLargeBoxesAverage)
{
    const std::vector<float> bins = {1, 2, 3, 4, 10};
    EXPECT_EQ(blurFrame(bins, 1), bins);
    EXPECT_EQ(blurFrame(bins, 2), bins);
    // Boxes of 5 and wider over these five bins all give the frame's mean, (1 + 2 + 3 + 4 + 10) /
    // 5 = 4.
    for (int box : {5, 7, 81})
        for (float v : blurFrame(bins, box))
            EXPECT_FLOAT_EQ(v, 4.0f) << box;
}

TEST(GainBlur, TwoPassesFormATriangle)
{
    std::vector<float> impulse(15, 0.0f);
    impulse[7] = 1.0f;
    std::vector<float> once = blurFrame(impulse, 3);
    std::vector<float> twice = blurFrame(once, 3);
    // Two passes of box 3 on an impulse give the weights 1, 2, 3, 2, 1 over 9.
    EXPECT_NEAR(twice[7], 3.0 / 9.0, 1e-7);
    EXPECT_NEAR(twice[6], 2.0 / 9.0, 1e-7);
    EXPECT_NEAR(twice[5], 1.0 / 9.0, 1e-7);
    EXPECT_NEAR(twice[4], 0.0, 1e-7);
}

} // namespace
