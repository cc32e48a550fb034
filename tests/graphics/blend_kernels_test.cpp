/*
 * Tests the blend and fill kernels against their scalar reference versions on random pixel
 * buffers. Each buffer has kGuard random pixels before and after the range given to a kernel, and
 * the whole vector is compared. A write outside the run, or outside the used lanes, therefore
 * shows up as a mismatch. A last test pins the scalar versions to fixed results.
 */
#include "graphics/blend_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace norix;

namespace {

constexpr int kGuard = 8; // pixels before and after every buffer

std::vector<ColorRGBA8> randomPixels(std::mt19937& rng, size_t count)
{
    std::vector<ColorRGBA8> pixels(count);
    for (ColorRGBA8& p : pixels)
        p = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    return pixels;
}

} // namespace

TEST(BlendKernels, ConstantRunMatchesScalarReference)
{
    std::mt19937 rng(3);
    // Every length up to 17, then lengths on and just past 32 and 64, plus one long run. Offsets 0
    // to 3 move the run's start by one pixel each.
    const int lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 32, 64, 65, 999};
    for (int length : lengths)
        for (int offset = 0; offset < 4; ++offset)
            for (uint32_t alpha : {0u, 1u, 255u, 32767u, 65278u, 65535u, uint32_t(rng() & 0xFFFF)}) {
                const ColorRGBA8 color{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
                // For example, length 0 at offset 3 gives 19 pixels, and none of them may change.
                std::vector<ColorRGBA8> fast = randomPixels(rng, size_t(length + offset + 2 * kGuard));
                // Both kernels start from the same copy, so any difference comes from the kernels
                // alone.
                std::vector<ColorRGBA8> reference = fast;
                blendConstantRun(fast.data() + kGuard + offset, length, color, alpha);
                blendConstantRunScalar(reference.data() + kGuard + offset, length, color, alpha);
                ASSERT_EQ(fast, reference) << "length " << length << " offset " << offset << " alpha " << alpha;
            }
}

TEST(BlendKernels, FillStoresExactlyTheRun)
{
    std::mt19937 rng(4);
    const ColorRGBA8 color{1, 2, 3, 4};
    for (int length : {0, 1, 2, 3, 4, 5, 7, 8, 9, 17, 31, 32, 64, 65, 999}) {
        std::vector<ColorRGBA8> pixels = randomPixels(rng, size_t(length + 2 * kGuard));
        std::vector<ColorRGBA8> expected = pixels;
        std::fill(expected.begin() + kGuard, expected.begin() + kGuard + length, color);
        fillColorRun(pixels.data() + kGuard, length, color);
        ASSERT_EQ(pixels, expected) << length;
    }
}

TEST(BlendKernels, QuadMatchesScalarReferenceAndKeepsToItsLanes)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 2000; ++trial) {
        // Lanes cycle 1, 2, 3, 4, so a quad that is only partly used is tested as often as a full
        // one.
        const int lanes = 1 + trial % 4;
        uint32_t colors[4], alphas[4];
        for (int i = 0; i < 4; ++i) {
            colors[i] = uint32_t(rng());
            // Every seventh trial uses full alpha in all four lanes.
            alphas[i] = trial % 7 == 0 ? 65535u : uint32_t(rng() & 0xFFFF);
        }
        // 4 lanes plus guards make 20 pixels; lanes past the count given must stay as they were.
        std::vector<ColorRGBA8> fast = randomPixels(rng, 4 + 2 * kGuard);
        std::vector<ColorRGBA8> reference = fast;
        blendQuad(fast.data() + kGuard, lanes, colors, alphas);
        blendQuadScalar(reference.data() + kGuard, lanes, colors, alphas);
        ASSERT_EQ(fast, reference) << "trial " << trial; // guards and unused lanes included
    }
}

TEST(BlendKernels, ScalarFormulas)
{
    ColorRGBA8 pixel{0, 0, 0, 0};
    blendConstantRunScalar(&pixel, 1, {255, 255, 255, 255}, 65535);
    EXPECT_EQ(pixel.r, 254); // (255 x 65535) >> 16
    ColorRGBA8 quad[4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {10, 20, 30, 40}, {1, 2, 3, 4}};
    const uint32_t colors[4] = {0xFFFFFFFF, 0, 0x80808080, 0x01020304};
    const uint32_t alphas[4] = {65278, 65535, 0, 40000};
    blendQuadScalar(quad, 4, colors, alphas);
    EXPECT_EQ(quad[0].r, 253);
    EXPECT_EQ(quad[1].g, 1); // 255 - (255 x 65535 >> 16)
    // Alpha 0 in lane 2 must leave its pixel exactly as it was.
    EXPECT_EQ(quad[2], (ColorRGBA8{10, 20, 30, 40}));
}
