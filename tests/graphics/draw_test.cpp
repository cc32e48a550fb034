/*
 * Checks the integer blend helpers and the drawing functions of draw.h and drawex.h against values
 * worked out by hand. Each test builds a uniform image with filled, draws into it and reads pixels
 * back, so any pixel a helper should not touch keeps its starting value. The checked and Unchecked
 * rectangle fills run on the same inputs against the same expectations. The guard-band test feeds
 * every helper extreme coordinates and alphas through a cropped view and checks only the
 * surrounding margin.
 */
#include "graphics/blend.h"
#include "graphics/draw.h"
#include "graphics/drawex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using namespace norix;

namespace {

// Uniform image of any pixel type, giving each test a known background.
template <typename P>
OwnedImage<P> filled(int32_t w, int32_t h, P value)
{
    OwnedImage<P> image;
    image.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.at(x, y) = value;
    return image;
}

const ColorRGBA8 kWhite{255, 255, 255, 255};
const ColorRGBA8 kClear{0, 0, 0, 0};
constexpr float kPi = std::numbers::pi_v<float>;

} // namespace

TEST(Blend, DivideBy255AndWeights)
{
    // 65025 is 255 × 255, the largest product of two 8-bit values, so divide255 is checked against
    // floor division over its whole input range.
    for (uint32_t s = 0; s <= 65025; ++s)
        ASSERT_EQ(divide255(s), s / 255) << s;
    EXPECT_EQ(weight8(0.25f), 64u);
    // Weights saturate: alphas above 1 give 255 and NaN gives 0.
    EXPECT_EQ(weight8(2.0f), 255u);
    EXPECT_EQ(weight8(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(weight16(0.5f), 32768u);
    // Full scale over full scale must stay at 65535 at every weight, with no rounding loss.
    for (uint32_t a : {0u, 1u, 12345u, 32768u, 65534u, 65535u}) {
        ColorL16 d{65535};
        blend16(d, 65535, a);
        EXPECT_EQ(d.l, 65535) << a;
    }
}

TEST(BlendRectL16, OrdersClipsAndBlends)
{
    auto a = filled(12, 12, ColorL16{100});
    auto b = filled(12, 12, ColorL16{100});
    // Corners given in reverse order must fill the same pixels. The maximum is exclusive, so
    // columns and rows 0 to 9 are set.
    blendRectL16(a.view(), 10, 10, 0, 0, {5000}, 1.0f);
    blendRectL16(b.view(), 0, 0, 10, 10, {5000}, 1.0f);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            ASSERT_EQ(a.at(x, y), b.at(x, y));
            EXPECT_EQ(a.at(x, y).l, x < 10 && y < 10 ? 5000 : 100);
        }

    auto c = filled(4, 4, ColorL16{65535});
    // Half alpha of 65535 over 65535 must still give 65535.
    blendRectL16(c.view(), 0, 0, 4, 4, {65535}, 0.5f);
    EXPECT_EQ(c.at(2, 2).l, 65535);
    blendRectL16(c.view(), 0, 0, 4, 4, {0}, 0.0f);
    blendRectL16(c.view(), -5, -5, 0, 0, {0}, 1.0f); // wholly above and left
    blendRectL16(c.view(), 4, 0, 9, 4, {0}, 1.0f);   // wholly right
    EXPECT_EQ(c.at(0, 0).l, 65535);
    EXPECT_EQ(c.at(3, 3).l, 65535);
    blendRectL16(c.view(), -100, 1, 100, 2, {0}, 0.25f); // A = 16384: 65535 * 49151 / 65535
    EXPECT_EQ(c.at(0, 1).l, 49151);
    blendRectL16(c.view(), 0, 3, 4, 4, {7}, 3.0f); // alpha limited to 1: stored
    EXPECT_EQ(c.at(1, 3).l, 7);
}

TEST(FillRect, FractionalCornersAndEdges)
{
    for (bool unchecked : {false, true}) {
        auto image = filled(4, 4, kClear);
        (unchecked ? fillRectFloatRGBA8Unchecked : fillRectFloatRGBA8)(image.view(), 0.5f, 0.5f, 2.5f, 2.5f, kWhite,
                                                                       1.0f);
        // The rectangle covers half of each edge pixel and a quarter of each corner pixel: a
        // quarter gives 64, half 128 and full 255. Row and column 3 lie outside.
        const uint8_t expected[4][4] = {{64, 128, 64, 0}, {128, 255, 128, 0}, {64, 128, 64, 0}, {0, 0, 0, 0}};
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(image.at(x, y).a, expected[y][x]) << x << "," << y << " unchecked " << unchecked;

        // With corners swapped and 16-bit depth, the same quarter, half and full coverages give
        // 16384, 32768 and 65535.
        auto depth = filled(4, 4, ColorL16{0});
        (unchecked ? fillRectFloatL16Unchecked : fillRectFloatL16)(depth.view(), 2.5f, 2.5f, 0.5f, 0.5f, {65535}, 1.0f);
        EXPECT_EQ(depth.at(0, 0).l, 16384);
        EXPECT_EQ(depth.at(1, 0).l, 32768);
        EXPECT_EQ(depth.at(1, 1).l, 65535);
        EXPECT_EQ(depth.at(3, 3).l, 0);
    }
}

TEST(FillRect, IntegerBoundsSwappedCornersAndZeroAlpha)
{
    const ColorRGBA8 color{10, 20, 30, 40};
    auto a = filled(5, 5, kWhite);
    auto b = filled(5, 5, kWhite);
    fillRectFloatRGBA8(a.view(), 1, 1, 3, 3, color, 1.0f);
    // The second image gets the corners swapped and then a zero-alpha fill over everything, which
    // must change nothing, so it has to match the first.
    fillRectFloatRGBA8(b.view(), 3, 3, 1, 1, color, 1.0f);
    fillRectFloatRGBA8(b.view(), 0, 0, 5, 5, kClear, 0.0f);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(a.at(x, y), inside ? color : kWhite) << x << "," << y;
            EXPECT_EQ(b.at(x, y), a.at(x, y));
        }

    // Half alpha: inner pixels blend with weight 128; a sliver inside one column gets its width.
    auto c = filled(4, 1, kClear);
    fillRectFloatRGBA8(c.view(), 0, 0, 3, 1, kWhite, 0.5f);
    EXPECT_EQ(c.at(1, 0).r, 128);
    auto d = filled(2, 2, kClear);
    // The rectangle lies inside column 0 and is half a pixel wide, so both rows there get coverage
    // 0.5, giving 128; column 1 is untouched.
    fillRectFloatRGBA8(d.view(), 0.25f, 0.0f, 0.75f, 2.0f, kWhite, 1.0f);
    EXPECT_EQ(d.at(0, 0).r, 128);
    EXPECT_EQ(d.at(0, 1).r, 128);
    EXPECT_EQ(d.at(1, 1).r, 0);
}

TEST(Ramps, ValuesRunFromFirstToLast)
{
    auto image = filled(4, 30, ColorL16{1});
    // The rectangle is clipped to the image width and covers rows 10 to 19. Row i of ten gets i/10
    // of the way, so the last row gets 65535 × 9 / 10 = 58981.5, stored as 58982. Rows 9 and 20
    // keep their 1.
    fillVerticalRampL16(image.view(), {-2, 10, 9, 20}, {0}, {65535});
    EXPECT_EQ(image.at(0, 10).l, 0);
    EXPECT_EQ(image.at(3, 19).l, 58982);
    EXPECT_EQ(image.at(2, 9).l, 1);
    EXPECT_EQ(image.at(2, 20).l, 1);

    auto wide = filled(30, 2, ColorL16{1});
    // Same ramp along columns 10 to 19. The rectangle's rows -1 and 0 clip to row 0 alone, so row
    // 1 is untouched.
    fillHorizontalRampL16(wide.view(), {10, -1, 20, 1}, {0}, {65535});
    EXPECT_EQ(wide.at(10, 0).l, 0);
    EXPECT_EQ(wide.at(19, 0).l, 58982);
    EXPECT_EQ(wide.at(19, 1).l, 1);
    // Equal minimum and maximum x give an empty rectangle that writes nothing.
    fillHorizontalRampL16(wide.view(), {5, 0, 5, 2}, {0}, {0}); // empty
    EXPECT_EQ(wide.at(5, 0).l, 1);
}

TEST(Discs, RimsAndDegenerateRadii)
{
    auto image = filled(21, 21, ColorL16{0});
    fillSoftDiscL16(image.view(), 10, 10, 3, 3, {60000}, 1.0f);
    EXPECT_EQ(image.at(10, 12).l, 60000); // d = 2
    EXPECT_EQ(image.at(10, 13).l, 0);     // d = 3: no rim when the radii are equal

    // Inner beyond outer: a hard disc of the inner radius, not the bounding square.
    auto hard = filled(21, 21, ColorL16{0});
    fillSoftDiscL16(hard.view(), 10, 10, 6, 2, {60000}, 1.0f);
    EXPECT_EQ(hard.at(10, 15).l, 60000);
    // (15,15) is about 7.07 from the centre, inside the bounding square of radius 6 but outside
    // the disc.
    EXPECT_EQ(hard.at(15, 15).l, 0);

    // Soft rim: at d^2 = 25 between 16 and 36, weight 1 - 9/20.
    auto soft = filled(21, 21, ColorL16{0});
    fillSoftDiscL16(soft.view(), 10, 10, 4, 6, {65535}, 1.0f);
    // The expected value scales the weight to 65535 and rounds to nearest.
    EXPECT_EQ(soft.at(15, 10).l, uint16_t((1.0f - 9.0f / 20.0f) * 65535.0f + 0.5f));
    auto pow = filled(21, 21, ColorL16{0});
    fillPowDiscL16(pow.view(), 10, 10, 4, 6, {65535}, 1.0f);
    // The pow variant raises the same rim fraction to 1.2 before subtracting it from 1. The centre
    // is full, and d = 6, at the outer radius, gets nothing.
    EXPECT_EQ(pow.at(15, 10).l, uint16_t((1.0f - std::pow(9.0f / 20.0f, 1.2f)) * 65535.0f + 0.5f));
    EXPECT_EQ(pow.at(10, 10).l, 65535);
    EXPECT_EQ(pow.at(16, 10).l, 0);
}

TEST(Sector, QuartersAndWrapping)
{
    const ColorRGBA8 color{200, 100, 50, 255};
    auto quarter = filled(41, 41, kClear);
    // From -π/2 to 0, with y growing downwards, spans the upper right quarter. (27,13) is about
    // 9.9 from the centre, within radii 5 to 15.
    fillAnnularSectorRGBA8(quarter.view(), 20, 20, 5, 15, -kPi / 2, 0, color);
    EXPECT_EQ(quarter.at(27, 13), color); // upper right on screen
    EXPECT_EQ(quarter.at(13, 13), kClear);
    EXPECT_EQ(quarter.at(27, 27), kClear);
    EXPECT_EQ(quarter.at(20, 20), kClear); // inside the inner radius

    auto rest = filled(41, 41, kClear);
    // A start above the end wraps through π, covering the other three quarters.
    fillAnnularSectorRGBA8(rest.view(), 20, 20, 5, 15, 0, -kPi / 2, color);
    EXPECT_EQ(rest.at(27, 13), kClear);
    EXPECT_EQ(rest.at(13, 13), color);
    EXPECT_EQ(rest.at(27, 27), color);
    EXPECT_EQ(rest.at(13, 27), color);

    // One-pixel ramps: the outer rim pixel on the axis at d = 14.5 gets coverage 0.5.
    auto rim = filled(41, 41, kClear);
    // From -π to π covers every angle, so only the radial ramp matters at the rim.
    fillAnnularSectorRGBA8(rim.view(), 20.0f, 20.5f, 5, 15, -kPi, kPi, kWhite);
    EXPECT_EQ(rim.at(20, 35).r, 128);

    auto none = filled(41, 41, kClear);
    // Equal start and end angles give an empty sector, not a full ring.
    fillAnnularSectorRGBA8(none.view(), 20, 20, 5, 15, 1.0f, 1.0f, color);
    for (int32_t y = 0; y < 41; ++y)
        for (int32_t x = 0; x < 41; ++x)
            ASSERT_EQ(none.at(x, y), kClear);
}

// Every helper through a view cut out of a larger image of sentinels: whatever the arguments,
// nothing outside the view changes.
TEST(DrawGuardBand, NoHelperWritesOutsideItsView)
{
    // The view is W by H, framed by an 8-pixel margin of sentinel pixels.
    constexpr int32_t W = 40, H = 30, margin = 8;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Coordinates cover infinities, NaN, huge values, fractions and the view's own edges at 0, 30
    // and 40.
    const float coords[] = {-1e30f, -inf, -50.0f, -1.5f, -0.25f, 0.0f, 0.7f, 3.5f, 11.0f, 23.9f,
                            29.0f,  30.5f, 39.5f, 40.0f, 41.0f,  77.0f, 1e9f, inf, nan};
    // Alphas include values above 1, a negative value and NaN.
    const float alphas[] = {1.0f, 0.4f, 7.0f, -1.0f, nan};
    const IntRect viewRect{margin, margin, margin + W, margin + H};

    OwnedImage<ColorRGBA8> rgba = filled(W + 2 * margin, H + 2 * margin, ColorRGBA8{1, 2, 3, 4});
    OwnedImage<ColorL16> depth = filled(W + 2 * margin, H + 2 * margin, ColorL16{4321});
    const auto rgbaView = rgba.view().cropped(viewRect);
    const auto depthView = depth.view().cropped(viewRect);

    // 19 × 19 × 5 = 1805 combinations, each passing the values in several orders and roles.
    for (float a : coords)
        for (float b : coords)
            for (float alpha : alphas) {
                const ColorRGBA8 c{255, 255, 255, 255};
                fillRectFloatRGBA8(rgbaView, a, b, b, a, c, alpha);
                fillRectFloatRGBA8Unchecked(rgbaView, a, a, b, b, c, alpha);
                fillRectFloatL16(depthView, a, b, b, a, {65535}, alpha);
                fillRectFloatL16Unchecked(depthView, b, a, a, b, {65535}, alpha);
                fillSoftDiscL16(depthView, a, b, std::abs(b), std::abs(a), {9}, alpha);
                fillPowDiscL16(depthView, b, a, 3.0f, std::abs(b), {9}, alpha);
                fillSoftDiscL16(depthView, a, b, b, a, {9}, alpha);
                fillAnnularSectorRGBA8(rgbaView, a, b, 1.0f, std::abs(a) + 5.0f, -alpha, b, c);
                fillAnnularSectorRGBA8(rgbaView, 20, 15, std::abs(b), a, a, b, c);
                // Non-finite values become INT32_MIN. Finite ones are clamped to ±1e9 first,
                // because converting an out-of-range float to int32_t is undefined behaviour.
                const auto i = [](float v) { return std::isfinite(v) ? int32_t(std::clamp(v, -1e9f, 1e9f)) : INT32_MIN; };
                // When b is non-finite the maximum becomes INT32_MAX, giving a rectangle spanning
                // the whole int range.
                blendRectL16(depthView, i(a), i(b), i(b) == INT32_MIN ? INT32_MAX : i(b), i(a), {3}, alpha);
                fillVerticalRampL16(depthView, {i(a), i(b), INT32_MAX, INT32_MAX}, {0}, {65535});
                fillHorizontalRampL16(depthView, {INT32_MIN, i(a), i(b), INT32_MAX}, {0}, {65535});
            }
    for (int32_t y = 0; y < H + 2 * margin; ++y)
        for (int32_t x = 0; x < W + 2 * margin; ++x) {
            // Only the margin is checked; inside the view anything may have been drawn.
            if (viewRect.contains(x, y))
                continue;
            ASSERT_EQ(rgba.at(x, y), (ColorRGBA8{1, 2, 3, 4})) << x << "," << y;
            ASSERT_EQ(depth.at(x, y).l, 4321) << x << "," << y;
        }
}

TEST(Lerp, Endpoints)
{
    // Both endpoints and the quarter point must come out exact.
    EXPECT_EQ(lerpFloat(2.0f, 6.0f, 0.0f), 2.0f);
    EXPECT_EQ(lerpFloat(2.0f, 6.0f, 1.0f), 6.0f);
    EXPECT_EQ(lerpFloat(2.0f, 6.0f, 0.25f), 3.0f);
}
