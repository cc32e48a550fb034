/*
 * Tests Mipmap level allocation and the downsampling filters. allocateLevels builds a chain in
 * which each level is half the one above, rounded down, and it keeps existing level objects and
 * buffers when called again. generateLevel fills level i from level i - 1 inside a destination
 * rect with a chosen MipmapQuality, and halveDirtyRect maps a dirty rect down one level. The
 * optimised downsample functions are compared with their mipmap_reference versions on random
 * images.
 */
#include "graphics/mipmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace norix;

namespace {

struct Size {
    int32_t w, h;
    friend bool operator==(const Size&, const Size&) = default;
};

template <typename P>
std::vector<Size> levelSizes(const Mipmap<P>& m)
{
    std::vector<Size> sizes;
    for (size_t i = 0; i < m.levelCount(); ++i)
        sizes.push_back({m.level(i).width(), m.level(i).height()});
    return sizes;
}

template <typename P>
void fillRandom(OwnedImage<P>& image, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < image.height(); ++y) {
        // Only width * sizeof(P) bytes per row are written, so any pitch padding is left as it
        // was.
        auto* bytes = reinterpret_cast<uint8_t*>(image.row(y));
        for (size_t i = 0; i < size_t(image.width()) * sizeof(P); ++i)
            bytes[i] = uint8_t(rng());
    }
}

ColorRGBA8 boxOf(MipmapQuality quality, ColorRGBA8 a, ColorRGBA8 b, ColorRGBA8 c, ColorRGBA8 d)
{
    Mipmap<ColorRGBA8> m;
    // One extra level on a 2x2 image gives a 1x1 level 1. generateLevel with rect {0, 0, 1, 1}
    // then computes that single pixel from the four set here.
    m.allocateLevels(1, 2, 2);
    m.level(0).at(0, 0) = a;
    m.level(0).at(1, 0) = b;
    m.level(0).at(0, 1) = c;
    m.level(0).at(1, 1) = d;
    m.generateLevel({0, 0, 1, 1}, quality, 1);
    return m.level(1).at(0, 0);
}

} // namespace

TEST(Mipmap, LevelListsForSizesAndRequests)
{
    struct Case {
        int32_t extra, w, h;
        std::vector<Size> sizes;
    };
    // Sizes halve with floor, for example 275 becomes 137. The chain stops before a dimension
    // would reach 0, so 5x3 ends at 2x1 even when 7 extra levels are asked for. A zero or negative
    // size, or a negative extra count, gives no levels.
    const Case cases[] = {
        {5, 1600, 1100, {{1600, 1100}, {800, 550}, {400, 275}, {200, 137}, {100, 68}, {50, 34}}},
        {0, 1600, 1100, {{1600, 1100}}},
        {1, 5, 3, {{5, 3}, {2, 1}}},
        {7, 5, 3, {{5, 3}, {2, 1}}},
        {3, 0, 100, {}},
        {3, 100, 0, {}},
        {-1, 100, 100, {}},
        {3, -64, 64, {}},
        {2, 64, -1, {}},
    };
    for (const Case& c : cases) {
        Mipmap<ColorL16> m;
        m.allocateLevels(c.extra, c.w, c.h);
        EXPECT_EQ(levelSizes(m), c.sizes) << c.extra << " " << c.w << "x" << c.h;
    }

    Mipmap<ColorRGBA8> sky;
    // 1066x600 halves nine times to reach 2x1. The next step would be 1x0, so the list holds 10
    // levels, not 13.
    sky.allocateLevels(12, 1066, 600);
    ASSERT_EQ(sky.levelCount(), 10u);
    EXPECT_EQ((Size{sky.level(9).width(), sky.level(9).height()}), (Size{2, 1}));
    // The 2x1 level's pitch is 2 pixels * 4 bytes with no padding.
    EXPECT_EQ(sky.level(9).pitch(), 8);
}

TEST(Mipmap, ListGrowsByDoublingAndRepeatedCallsKeepEverything)
{
    Mipmap<ColorRGBA8> m;
    m.allocateLevels(1, 64, 64);
    // The capacities checked here are twice the level count: 2 levels give 4 and 6 levels give 12.
    // A request that fits, such as 3 levels in capacity 4, keeps the capacity.
    EXPECT_EQ(m.levelCapacity(), 4u);
    m.allocateLevels(2, 64, 64);
    EXPECT_EQ(m.levelCapacity(), 4u);
    m.allocateLevels(5, 64, 64);
    EXPECT_EQ(m.levelCount(), 6u);
    EXPECT_EQ(m.levelCapacity(), 12u);

    std::vector<const void*> levels, buffers;
    for (size_t i = 0; i < m.levelCount(); ++i) {
        levels.push_back(&m.level(i));
        buffers.push_back(m.level(i).buffer());
    }
    // A repeated identical request must keep every level object and pixel buffer at the same
    // address.
    m.allocateLevels(5, 64, 64);
    for (size_t i = 0; i < m.levelCount(); ++i) {
        EXPECT_EQ(&m.level(i), levels[i]);
        EXPECT_EQ(m.level(i).buffer(), buffers[i]);
    }
}

// Fewer or smaller levels than before: every remaining level is exactly half of the one above,
// so a generator never reads outside its source.
TEST(Mipmap, ShrinkingRequestsLeaveConsistentLevels)
{
    Mipmap<ColorL16> m;
    m.allocateLevels(5, 200, 120);
    // Sizes are recomputed from the new base, not kept from the 200x120 chain.
    m.allocateLevels(5, 40, 20);
    EXPECT_EQ(levelSizes(m), (std::vector<Size>{{40, 20}, {20, 10}, {10, 5}, {5, 2}, {2, 1}}));
    m.allocateLevels(0, 40, 20);
    EXPECT_EQ(m.levelCount(), 1u);
    m.allocateLevels(3, 0, 20);
    EXPECT_EQ(m.levelCount(), 0u);
    m.allocateLevels(2, 16, 16);
    EXPECT_EQ(levelSizes(m), (std::vector<Size>{{16, 16}, {8, 8}, {4, 4}}));
    // The rect is far larger than the 8x8 and 4x4 levels, so generateLevel must clip it to them.
    for (size_t i = 1; i < m.levelCount(); ++i)
        m.generateLevel({0, 0, 100, 100}, MipmapQuality::cubic, int32_t(i));
}

TEST(Mipmap, BoxFamilyExamples)
{
    const ColorRGBA8 one{1, 1, 1, 1}, clear{0, 0, 0, 0};
    // Box rounds the channel mean, so (0 + 1 + 1 + 1 + 2) >> 2 = 1 gives `one` back.
    EXPECT_EQ(boxOf(MipmapQuality::box, clear, one, one, one), one);
    // When every alpha is 0, the alpha-weighted box gives fully clear, whatever the colours.
    EXPECT_EQ(boxOf(MipmapQuality::alphaWeightedBox, {9, 8, 7, 0}, {200, 1, 2, 0}, {3, 3, 3, 0}, {1, 1, 1, 0}), clear);
    // Only the red pixel has weight, so the colour is pure red. Alpha is the rounded mean (255 +
    // 2) >> 2 = 64.
    EXPECT_EQ(boxOf(MipmapQuality::alphaWeightedBox, {255, 0, 0, 255}, {0, 255, 0, 0}, {9, 9, 9, 0}, {0, 0, 255, 0}),
              (ColorRGBA8{255, 0, 0, 64}));
    const ColorRGBA8 white{255, 255, 255, 255};
    // The expected premultiplied result for opaque white is 254 in every channel, not 255.
    EXPECT_EQ(boxOf(MipmapQuality::premultipliedBox, white, white, white, white), (ColorRGBA8{254, 254, 254, 254}));
    EXPECT_EQ(boxOf(MipmapQuality::cubic, white, white, white, white), white);
}

TEST(Mipmap, CubicKeepsConstantImagesConstantUpToTheEdges)
{
    for (Size s : {Size{2, 2}, Size{7, 5}, Size{33, 18}}) {
        Mipmap<ColorRGBA8> rgba;
        Mipmap<ColorL16> depth;
        rgba.allocateLevels(3, s.w, s.h);
        depth.allocateLevels(3, s.w, s.h);
        for (int32_t y = 0; y < s.h; ++y)
            for (int32_t x = 0; x < s.w; ++x) {
                // A fully constant image, including at the edges where the cubic taps are clamped,
                // must stay exactly constant at every level. Both the RGBA8 and L16 versions are
                // checked.
                rgba.level(0).at(x, y) = {17, 200, 255, 3};
                depth.level(0).at(x, y).l = 65535 - 7;
            }
        for (size_t i = 1; i < rgba.levelCount(); ++i) {
            rgba.generateLevel({0, 0, s.w, s.h}, MipmapQuality::cubic, int32_t(i));
            depth.generateLevel({0, 0, s.w, s.h}, MipmapQuality::cubic, int32_t(i));
            for (int32_t y = 0; y < rgba.level(i).height(); ++y)
                for (int32_t x = 0; x < rgba.level(i).width(); ++x) {
                    ASSERT_EQ(rgba.level(i).at(x, y), (ColorRGBA8{17, 200, 255, 3})) << i;
                    ASSERT_EQ(depth.level(i).at(x, y).l, 65535 - 7) << i;
                }
        }
    }
}

TEST(Mipmap, CubicWeightsOneThreeThreeOne)
{
    Mipmap<ColorL16> m;
    m.allocateLevels(1, 8, 2);
    for (int32_t x = 0; x < 8; ++x) {
        // Both source rows hold a single 6400 spike in column 4, so each output pixel shows the
        // weight that column gets.
        m.level(0).at(x, 0).l = uint16_t(x == 4 ? 6400 : 0);
        m.level(0).at(x, 1).l = uint16_t(x == 4 ? 6400 : 0);
    }
    m.generateLevel({0, 0, 4, 1}, MipmapQuality::cubic, 1);
    // Column 4 is the last tap (weight 1) of pixel 1 and the second (weight 3) of pixel 2; the two
    // source rows, with the clamped outer taps, weigh 1 + 3 + 3 + 1 = 8.
    EXPECT_EQ(m.level(1).at(1, 0).l, (1 * 8 * 6400 + 32) >> 6);
    EXPECT_EQ(m.level(1).at(2, 0).l, (3 * 8 * 6400 + 32) >> 6);
    EXPECT_EQ(m.level(1).at(0, 0).l, 0);
    EXPECT_EQ(m.level(1).at(3, 0).l, 0);
}

TEST(Mipmap, HalveDirtyRect)
{
    struct Case {
        IntRect in;
        MipmapQuality q;
        int32_t w, h;
        IntRect out;
    };
    // Rects are min/max with an exclusive max. Box halves min with floor and max with ceil, so {3,
    // 5, 8, 9} gives {1, 2, 4, 5}. Cubic reaches one more column, giving maxX 5. Results are
    // clamped to the next level's size: 11x7 gives 5x3, and width 1 gives 0. An empty span stays
    // empty.
    const Case cases[] = {
        {{3, 5, 8, 9}, MipmapQuality::box, 10, 10, {1, 2, 4, 5}},
        {{3, 5, 8, 9}, MipmapQuality::alphaWeightedBox, 10, 10, {1, 2, 4, 5}},
        {{3, 5, 8, 9}, MipmapQuality::premultipliedBox, 10, 10, {1, 2, 4, 5}},
        {{3, 5, 8, 9}, MipmapQuality::cubic, 10, 10, {1, 2, 5, 5}},
        {{0, 0, 10, 10}, MipmapQuality::cubic, 10, 10, {0, 0, 5, 5}},
        {{0, 0, 11, 7}, MipmapQuality::box, 11, 7, {0, 0, 5, 3}},
        {{0, 0, 11, 7}, MipmapQuality::cubic, 11, 7, {0, 0, 5, 3}},
        {{0, 0, 1, 5}, MipmapQuality::box, 1, 5, {0, 0, 0, 2}},
        {{4, 4, 4, 9}, MipmapQuality::box, 10, 10, {2, 2, 2, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(halveDirtyRect(c.in, c.q, c.w, c.h), c.out) << int(c.q) << " " << c.in.minX << "," << c.in.minY;
}

// The optimised filters against their references: odd widths, every start column mod 4, source
// levels with and without a spare column (the cubic taps clamp at an even source's right side).
TEST(Mipmap, OptimisedFiltersEqualTheirReferences)
{
    const int32_t widths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 32, 64, 65, 999};
    for (int32_t spare : {1, 0}) {
        for (int32_t w : widths)
            for (int32_t start = 0; start < 4; ++start) {
                // The destination is w + start wide and the rect begins at column start. Every
                // start alignment modulo 4 therefore meets every width.
                const int32_t dstW = w + start, dstH = 3;
                OwnedImage<ColorRGBA8> src8, a8, b8;
                OwnedImage<ColorL16> src16, a16, b16;
                src8.resize(2 * dstW + spare, 2 * dstH);
                src16.resize(2 * dstW + spare, 2 * dstH);
                fillRandom(src8, uint32_t(w * 7 + start));
                fillRandom(src16, uint32_t(w * 11 + start));
                for (auto* image : {&a8, &b8})
                    image->resize(dstW, dstH);
                for (auto* image : {&a16, &b16})
                    image->resize(dstW, dstH);
                // Fast and reference destinations start with the same random bytes. Pixels outside
                // the rect, including row 0, must also match afterwards.
                fillRandom(a8, 1);
                fillRandom(b8, 1);
                fillRandom(a16, 2);
                fillRandom(b16, 2);
                // Row 0 is left out of the rect, so writes above it are caught too.
                const IntRect rect{start, 1, dstW, dstH};
                downsampleBoxRGBA8(rect, std::as_const(src8).view(), a8.view());
                mipmap_reference::downsampleBoxRGBA8(rect, std::as_const(src8).view(), b8.view());
                downsampleBoxL16(rect, std::as_const(src16).view(), a16.view());
                mipmap_reference::downsampleBoxL16(rect, std::as_const(src16).view(), b16.view());
                const auto same = [&](const char* what) {
                    for (int32_t y = 0; y < dstH; ++y)
                        for (int32_t x = 0; x < dstW; ++x) {
                            ASSERT_EQ(a8.at(x, y), b8.at(x, y)) << what << " " << spare << " " << w << " " << start << " " << x << "," << y;
                            ASSERT_EQ(a16.at(x, y), b16.at(x, y)) << what << " " << w << " " << start << " " << x << "," << y;
                        }
                };
                same("box");
                downsamplePremultipliedBoxRGBA8(rect, std::as_const(src8).view(), a8.view());
                mipmap_reference::downsamplePremultipliedBoxRGBA8(rect, std::as_const(src8).view(), b8.view());
                same("premultiplied box");
                downsampleCubicRGBA8(rect, std::as_const(src8).view(), a8.view());
                mipmap_reference::downsampleCubicRGBA8(rect, std::as_const(src8).view(), b8.view());
                downsampleCubicL16(rect, std::as_const(src16).view(), a16.view());
                mipmap_reference::downsampleCubicL16(rect, std::as_const(src16).view(), b16.view());
                same("cubic");
            }
    }
}

TEST(Mipmap, ScalarBoxIsTheRoundedMean)
{
    OwnedImage<ColorL16> src, dst;
    src.resize(4, 2);
    dst.resize(2, 1);
    const uint16_t values[2][4] = {{65535, 65535, 0, 1}, {65535, 65535, 1, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.at(x, y).l = values[y][x];
    // The left pixel sums four 65535 values, which needs more than 16 bits. A mean of 65535 shows
    // the sum does not overflow.
    downsampleBoxL16({0, 0, 2, 1}, std::as_const(src).view(), dst.view());
    EXPECT_EQ(dst.at(0, 0).l, 65535);
    EXPECT_EQ(dst.at(1, 0).l, 1); // (3 + 2) >> 2
}
