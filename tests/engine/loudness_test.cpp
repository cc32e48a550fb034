#include "engine/loudness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zarn;

namespace {

TEST(Loudness, TableRowsAndExtension)
{
    const LoudnessTableRow& top = loudnessTableRow(28);
    EXPECT_EQ(top.hz, 12500.0f);
    EXPECT_FLOAT_EQ(top.alpha, 0.301f);
    EXPECT_FLOAT_EQ(top.unitsDb, -3.1f);
    EXPECT_FLOAT_EQ(top.thresholdDb, 12.3f);
    EXPECT_EQ(loudnessTableRow(29).hz, 20000.0f);
    EXPECT_EQ(loudnessTableRow(29).alpha, top.alpha);
    EXPECT_EQ(loudnessTableRow(17).hz, 1000.0f);
    for (int row = 1; row < loudnessRows; ++row)
        EXPECT_LT(loudnessTableRow(row - 1).hz, loudnessTableRow(row).hz);
}

TEST(Loudness, ContourAt1kHzIsItsPhonLevel)
{
    EXPECT_NEAR(equalLoudnessLevel(87.94, 17), 87.94, 0.05);
    EXPECT_NEAR(equalLoudnessLevel(40.0, 17), 40.0, 0.1);
    // Low frequencies need far more pressure for the same loudness.
    EXPECT_GT(equalLoudnessLevel(40.0, 0), 90.0);
}

TEST(Loudness, WeightsOfCompressorCurve)
{
    const float hz[] = {1000.0f, 5.0f, 20.0f, 12500.0f, 22500.0f, 3000.0f};
    const float gain[] = {2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float weight[6];
    computeLoudnessWeights(compressorLoudness, hz, gain, 6, weight);
    EXPECT_NEAR(weight[0], 1.159f * 2.0f, 0.005f);
    EXPECT_EQ(weight[1], weight[2]); // everything at or below 20 Hz reads the 20 Hz row
    // 10 kHz above 12.5 kHz: 7.8 dB more contour, half of it through the exponent.
    EXPECT_NEAR(20.0f * std::log10(weight[3] / weight[4]), 3.9f, 0.01f);
    EXPECT_GT(weight[5], weight[0] / 2.0f); // the ear's most sensitive region is weighted up
    EXPECT_TRUE(std::isfinite(weight[1]));
}

} // namespace
