/*
 * Tests ImageResizer, which runs the core resize with a scratch block it keeps between calls.
 * Results are compared with direct makeResizeContext, computeResizeMemory and resizeWithMemory
 * calls, or with other filters. The tests cover the default filter chosen per axis, when the
 * scratch block grows, argument rejection without writes, alpha weighting in the sRGB entry, and
 * the typed resize on OwnedImage views.
 */
#include "graphics/resizer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace norix;

namespace {

// Deterministic bytes for a given seed, so failures repeat.
std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

} // namespace

TEST(ImageResizer, DefaultFilterPerAxis)
{
    const auto in = noise(10 * 8 * 4, 1);
    ImageResizer resizer;
    // Width grows, height shrinks: Catmull-Rom across, Mitchell down.
    std::vector<uint8_t> chosen(17 * 5 * 4), expected(17 * 5 * 4);
    // With defaultRule, the growing width is expected to use Catmull-Rom and the shrinking height
    // Mitchell. The reference below is built by hand with exactly that pair, in linear space, with
    // no alpha.
    ASSERT_EQ(resizer.resizeImage8(in.data(), 10, 8, 0, chosen.data(), 17, 5, 0, 4, ResizeFilter::defaultRule), 1);
    ResizeContext context = makeResizeContext(10, 8, 17, 5, 4, ResizeFilter::catmullRom);
    // Gives the vertical axis its own filter, while the horizontal axis keeps Catmull-Rom.
    context.verticalFilter = ResizeFilter::mitchell;
    // computeResizeMemory / 4 + 1 words covers the need, and scratch.size() * 4 passes the
    // capacity in bytes.
    std::vector<uint32_t> scratch(computeResizeMemory(context) / 4 + 1);
    ASSERT_EQ(resizeWithMemory(context, in.data(), 0, expected.data(), 0, -1, 0, ResizeSampleType::uint8,
                               ResizeEdge::clamp, ResizeEdge::clamp, ResizeColorSpace::linear, scratch.data(),
                               scratch.size() * 4),
              1);
    EXPECT_EQ(chosen, expected);

    // Same size: Mitchell (which blurs), not Catmull-Rom (which would give the input back).
    std::vector<uint8_t> same(10 * 8 * 4), mitchell(10 * 8 * 4), catmull(10 * 8 * 4);
    ASSERT_EQ(resizer.resizeImage8(in.data(), 10, 8, 0, same.data(), 10, 8, 0, 4, ResizeFilter::defaultRule), 1);
    ASSERT_EQ(resizer.resizeImage8(in.data(), 10, 8, 0, mitchell.data(), 10, 8, 0, 4, ResizeFilter::mitchell), 1);
    ASSERT_EQ(resizer.resizeImage8(in.data(), 10, 8, 0, catmull.data(), 10, 8, 0, 4, ResizeFilter::catmullRom), 1);
    EXPECT_EQ(same, mitchell);
    EXPECT_EQ(catmull, in);
    // Mitchell at the same size must change noisy input, so defaultRule at scale 1 is not an
    // identity.
    EXPECT_NE(same, in);
}

TEST(ImageResizer, ScratchGrowsOnlyWhenNeeded)
{
    const auto in = noise(64 * 64 * 4, 2);
    std::vector<uint8_t> out(64 * 64 * 4);
    ImageResizer resizer;
    // A new resizer holds no scratch.
    EXPECT_EQ(resizer.scratchCapacity(), 0u);
    ASSERT_EQ(resizer.resizeImage8(in.data(), 64, 64, 0, out.data(), 30, 30, 0, 4, ResizeFilter::lanczos3), 1);
    ResizeContext first = makeResizeContext(64, 64, 30, 30, 4, ResizeFilter::lanczos3);
    // After the first resize, capacity equals exactly the first plan's need.
    EXPECT_EQ(resizer.scratchCapacity(), computeResizeMemory(first));
    const void* block = resizer.scratch();

    // A smaller 20x20 to 10x10 resize, reading the same input with a 64*4-byte stride, reuses the
    // same block unchanged.
    ASSERT_EQ(resizer.resizeImage8(in.data(), 20, 20, 64 * 4, out.data(), 10, 10, 0, 4, ResizeFilter::lanczos3), 1);
    EXPECT_EQ(resizer.scratch(), block);
    EXPECT_EQ(resizer.scratchCapacity(), computeResizeMemory(first));

    // A lanczos4 resize at 64x64 needs more, so capacity becomes exactly that plan's need.
    ASSERT_EQ(resizer.resizeImage8(in.data(), 64, 64, 0, out.data(), 64, 64, 0, 4, ResizeFilter::lanczos4), 1);
    ResizeContext bigger = makeResizeContext(64, 64, 64, 64, 4, ResizeFilter::lanczos4);
    EXPECT_EQ(resizer.scratchCapacity(), computeResizeMemory(bigger));
}

TEST(ImageResizer, BadArgumentsTouchNothing)
{
    const auto in = noise(16 * 4, 3);
    std::vector<uint8_t> out(16 * 4, 0xEE);
    ImageResizer resizer;
    // Each call breaks one argument: zero source width, negative output height, 0 or 5 channels,
    // filter 10 or -1, and alpha channel 4 of a four-channel image.
    EXPECT_EQ(resizer.resizeImage8(in.data(), 0, 4, 0, out.data(), 4, 4, 0, 4, ResizeFilter::box), 0);
    EXPECT_EQ(resizer.resizeImage8(in.data(), 4, 4, 0, out.data(), 4, -4, 0, 4, ResizeFilter::box), 0);
    EXPECT_EQ(resizer.resizeImage8(in.data(), 4, 4, 0, out.data(), 4, 4, 0, 0, ResizeFilter::box), 0);
    EXPECT_EQ(resizer.resizeImage8(in.data(), 4, 4, 0, out.data(), 4, 4, 0, 5, ResizeFilter::box), 0);
    EXPECT_EQ(resizer.resizeImage8(in.data(), 4, 4, 0, out.data(), 4, 4, 0, 4, ResizeFilter(10)), 0);
    EXPECT_EQ(resizer.resizeImage8(in.data(), 4, 4, 0, out.data(), 4, 4, 0, 4, ResizeFilter(-1)), 0);
    EXPECT_EQ(resizer.resizeImageSrgbAlpha(in.data(), 4, 4, 0, out.data(), 4, 4, 0, 4, 4, 0, ResizeFilter::box), 0);
    // Every failure happens before any scratch is taken.
    EXPECT_EQ(resizer.scratchCapacity(), 0u);
    for (uint8_t b : out)
        ASSERT_EQ(b, 0xEE);
}

TEST(ImageResizer, LinearEntriesTreatAlphaLikeColour)
{
    // A transparent red and an opaque blue: without premultiplication the red bleeds in.
    const uint8_t in[8] = {255, 0, 0, 0, 0, 0, 255, 255};
    uint8_t out[4] = {};
    ImageResizer resizer;
    // A box 2-to-1 resize without alpha averages each channel: (255+0)/2 and (0+255)/2 both give
    // 128.
    ASSERT_EQ(resizer.resizeImage8(in, 2, 1, 0, out, 1, 1, 0, 4, ResizeFilter::box), 1);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[2], 128);
    EXPECT_EQ(out[3], 128);

    // With the sRGB entry and alpha channel 3 the transparent colour carries no weight.
    ASSERT_EQ(resizer.resizeImageSrgbAlpha(in, 2, 1, 0, out, 1, 1, 0, 4, 3, 0, ResizeFilter::box), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 128);
}

TEST(ImageResizer, SixteenBitPrecisionAndViews)
{
    OwnedImage<ColorL16> in, out;
    // 13x9 16-bit luminance with random values. Catmull-Rom at the same size must reproduce every
    // sample exactly.
    in.resize(13, 9);
    out.resize(13, 9);
    std::mt19937 rng(4);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x)
            in.at(x, y).l = uint16_t(rng());
    ImageResizer resizer;
    ASSERT_EQ(resizer.resize(std::as_const(in).view(), out.view(), ResizeFilter::catmullRom), 1);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(out.at(x, y), in.at(x, y)) << x << "," << y;

    OwnedImage<ColorRGBA8> big, small;
    big.resize(40, 30, 0, 16, 3);
    small.resize(10, 7, 0, 16, 3);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            big.at(x, y) = {10, 20, 30, 40};
    ASSERT_EQ(resizer.resize(std::as_const(big).view(), small.view(), ResizeFilter::lanczos3), 1);
    EXPECT_EQ(small.at(9, 6), (ColorRGBA8{10, 20, 30, 40}));
}
