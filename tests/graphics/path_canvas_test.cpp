/*
 * Tests PathCanvas, which fills paths into an RGBA8 image view, along with the geometry helpers
 * arcSweep, arcPieceCount and flattenCubic. The Canvas fixture owns a white pixel buffer and
 * initialises the canvas on it. Calling initialize again resets the transform to the identity and
 * lets the gradient pool hand out the same objects again. The tests cover path consumption on
 * fill, implicit closing, transforms, arc sweep rules, bounds on cubic flattening, disc coverage,
 * non-finite and far coordinates, invalid views, gradient pooling, and whether a repeated drawing
 * pass allocates.
 */
#include "graphics/path_canvas.h"
#include "graphics/path_geometry.h"

#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace norix;

namespace {

constexpr ColorRGBA8 kWhite{255, 255, 255, 255};
constexpr ColorRGBA8 kBlack{0, 0, 0, 255};
constexpr float kPi = std::numbers::pi_v<float>;

struct Canvas {
    // Pixels start white, so an ink of 0 means untouched. The view's height comes from the pixel
    // count and its pitch is width * 4 bytes.
    Canvas(int w, int h) : width(w), pixels(size_t(w) * h, kWhite) { canvas.initialize(view()); }
    ImageView<ColorRGBA8> view() { return {width, int32_t(pixels.size() / size_t(width)), int64_t(width) * 4, pixels.data()}; }
    ColorRGBA8 at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Darkness 0 (untouched white) to 255 (black) from the red channel.
    int ink(int x, int y) const { return 255 - at(x, y).r; }
    bool untouched() const
    {
        for (const ColorRGBA8& p : pixels)
            if (!(p == kWhite))
                return false;
        return true;
    }
    int width;
    std::vector<ColorRGBA8> pixels;
    PathCanvas canvas;
};

// A minimal sink for flattenCubic, which calls only lineTo. It counts segments and keeps the last
// endpoint so tests can check where flattening ended.
struct LineCounter {
    void lineTo(PointF p)
    {
        ++lines;
        last = p;
    }
    int lines = 0;
    PointF last{};
};

} // namespace

TEST(PathCanvas, FillWithoutPathDrawsNothingAndDefaultsToOpaqueBlack)
{
    Canvas c(16, 16);
    // With no path the fill draws nothing. After addRect, the default colour is opaque black.
    c.canvas.fill();
    EXPECT_TRUE(c.untouched());
    c.canvas.beginPath();
    c.canvas.addRect(2, 2, 8, 8);
    c.canvas.fill();
    EXPECT_EQ(c.at(5, 5), kBlack);
    EXPECT_EQ(c.at(12, 5), kWhite);
    c.canvas.fill(); // the path was consumed
    EXPECT_EQ(c.at(12, 5), kWhite);
}

TEST(PathCanvas, MoveToClosesTheOpenSubpath)
{
    Canvas c(40, 40);
    c.canvas.beginPath();
    c.canvas.moveTo(4, 4);
    c.canvas.lineTo(36, 4);
    c.canvas.lineTo(36, 36);
    c.canvas.moveTo(0, 0); // closes the triangle; a lone point adds nothing
    c.canvas.fill();
    // The point (30, 8) lies above the diagonal from (4, 4) to (36, 36), inside the triangle. The
    // point (8, 30) lies below it, outside.
    EXPECT_GE(c.ink(30, 8), 253);
    EXPECT_EQ(c.ink(8, 30), 0);
}

TEST(PathCanvas, TransformsMapUserSpace)
{
    Canvas c(40, 40);
    c.canvas.translate(4, 6);
    c.canvas.scale(2, 3);
    // After translate(4, 6) then scale(2, 3), c still holds 4. The scale applies to user
    // coordinates before the translation.
    EXPECT_FLOAT_EQ(c.canvas.transform().c, 4);
    c.canvas.beginPath();
    c.canvas.addRect(1, 1, 5, 4); // device (6, 9) to (16, 21)
    c.canvas.fill();
    // Columns 5 and 16 and row 21 lie just outside the mapped rect. Columns 6 and 15 and row 20
    // lie just inside it.
    EXPECT_EQ(c.ink(5, 15), 0);
    EXPECT_GE(c.ink(6, 15), 253);
    EXPECT_GE(c.ink(15, 20), 253);
    EXPECT_EQ(c.ink(16, 15), 0);
    EXPECT_EQ(c.ink(10, 21), 0);
    c.canvas.initialize(c.view()); // back to the identity
    EXPECT_FLOAT_EQ(c.canvas.transform().a, 1);
    EXPECT_FLOAT_EQ(c.canvas.transform().c, 0);
}

TEST(PathCanvas, ArcSweepsAndPieceCounts)
{
    // A full turn gives 4 pieces. Clockwise, -pi/2 wraps to 3pi/2 and needs 3 pieces, while
    // counter-clockwise keeps it at -pi/2 in one piece. A piece may be slightly larger than pi/2.
    EXPECT_EQ(arcPieceCount(arcSweep(0, 2 * kPi, false)), 4);
    EXPECT_EQ(arcPieceCount(arcSweep(0, -kPi / 2, false)), 3);
    EXPECT_NEAR(arcSweep(0, -kPi / 2, false), 3 * kPi / 2, 1e-5);
    EXPECT_EQ(arcPieceCount(arcSweep(0, -kPi / 2, true)), 1);
    EXPECT_NEAR(arcSweep(0, -kPi / 2, true), -kPi / 2, 1e-6);
    EXPECT_EQ(arcPieceCount(kPi / 2 + 0.005f), 1);
    // Sweeps larger than a full turn are clamped to plus or minus the float value of 2pi. A NaN
    // sweep still gives one piece.
    EXPECT_EQ(arcSweep(1, 40, false), 6.2831855f);
    EXPECT_EQ(arcSweep(1, -40, true), -6.2831855f);
    EXPECT_EQ(arcPieceCount(std::numeric_limits<float>::quiet_NaN()), 1);
}

TEST(PathCanvas, CubicFlatteningEndsOnEveryCurve)
{
    LineCounter chord;
    // The control points lie on the chord, so one segment is enough.
    flattenCubic({0, 0}, {10, 5}, {20, 10}, {40, 20}, chord);
    EXPECT_EQ(chord.lines, 1);

    LineCounter bent;
    flattenCubic({0, 0}, {0, 40}, {40, 40}, {40, 0}, bent);
    // A strongly bent curve gets more than 4 and fewer than 64 segments, and it ends exactly on
    // its end point.
    EXPECT_GT(bent.lines, 4);
    EXPECT_LT(bent.lines, 64);
    EXPECT_EQ(bent.last.x, 40);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Coincident, NaN, infinite and huge control points must still end on the end point, with at
    // most 1 << kMaxCubicDepth segments.
    for (auto points : std::vector<std::vector<PointF>>{{{3, 3}, {3, 3}, {3, 3}, {3, 3}},
                                                        {{0, 0}, {nan, 1}, {2, 2}, {3, 3}},
                                                        {{0, 0}, {inf, 1}, {2, -inf}, {3, 3}},
                                                        {{0, 0}, {3e30f, 1}, {-2e30f, 2}, {3, 3}}}) {
        LineCounter counter;
        flattenCubic(points[0], points[1], points[2], points[3], counter);
        EXPECT_LE(counter.lines, 1 << kMaxCubicDepth);
        EXPECT_EQ(counter.last.y, 3);
    }
}

TEST(PathCanvas, TinyArcAddsOnlyTheEdgeToItsStart)
{
    Canvas a(48, 48), b(48, 48);
    a.canvas.beginPath();
    a.canvas.moveTo(0, 0);
    a.canvas.lineTo(0, 40);
    // An arc of radius 0.00005 must draw exactly what a single edge to its start point (40.00005,
    // 40) draws.
    a.canvas.arc(40, 40, 0.00005f, 0, kPi);
    a.canvas.fill();
    b.canvas.beginPath();
    b.canvas.moveTo(0, 0);
    b.canvas.lineTo(0, 40);
    b.canvas.lineTo(40.00005f, 40);
    b.canvas.fill();
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_GE(a.ink(5, 30), 253);
}

TEST(PathCanvas, FillCircleCoversItsDisc)
{
    Canvas c(100, 100);
    c.canvas.fillCircle(50, 50, 10);
    double total = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // Distance is measured from pixel centres. Pixels inside radius 9.2 must be fully
            // inked and pixels beyond 10.8 untouched, leaving a band for antialiasing.
            const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
            total += c.ink(x, y) / 255.0;
            if (d < 9.2) {
                ASSERT_GE(c.ink(x, y), 253) << x << "," << y;
            }
            if (d > 10.8) {
                ASSERT_EQ(c.ink(x, y), 0) << x << "," << y;
            }
        }
    // Flattening leaves chords within 0.7 pixel of the curve: a little less than the disc.
    EXPECT_LT(total, kPi * 100);
    // The total ink must be within 4 percent of the disc's area, 100 pi.
    EXPECT_GT(total, kPi * 100 * 0.96);
}

TEST(PathCanvas, NonFiniteAndFarCoordinatesAreHarmless)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Geometry with no finite extent covers nothing.
    Canvas c(32, 32);
    c.canvas.beginPath();
    c.canvas.moveTo(nan, 4);
    c.canvas.lineTo(inf, 20);
    c.canvas.cubicTo(nan, nan, 5, inf, nan, 3);
    c.canvas.arc(16, 16, 8, nan, 3);
    c.canvas.arc(16, 16, inf, 0, 3);
    c.canvas.fill();
    c.canvas.fillCircle(nan, nan, nan);
    EXPECT_TRUE(c.untouched());

    // Far but finite coordinates are clipped (undefined behaviour here shows under UBSan).
    Canvas far(32, 32);
    far.canvas.beginPath();
    far.canvas.moveTo(0, 0);
    far.canvas.lineTo(1e30f, -1e30f);
    far.canvas.cubicTo(1e20f, 1e20f, 5, 7, -1e20f, 3);
    far.canvas.arc(16, 16, 8, 1e30f, 3e30f);
    // This case has no assertion; it only has to finish without undefined behaviour.
    far.canvas.fill();

    // A huge rectangle is clipped like any other: every pixel is covered. (The cell at the clip
    // side is blended pixel by pixel, where full coverage stops a hair short of opaque.)
    c.canvas.beginPath();
    c.canvas.addRect(-1e9f, -1e9f, 2e9f, 2e9f);
    c.canvas.fill();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (x < 4)
                ASSERT_GE(c.ink(x, y), 252) << x << ", " << y;
            else
                ASSERT_EQ(c.at(x, y), kBlack) << x << ", " << y;
        }
    }
}

TEST(PathCanvas, EmptyAndInvalidViewsDrawNothing)
{
    ColorRGBA8 pixel{1, 2, 3, 4};
    // Zero and negative widths or heights make the view empty. The single pixel behind the pointer
    // must never be written.
    for (auto [w, h] : {std::pair{0, 0}, std::pair{-5, 3}, std::pair{3, -7}, std::pair{0, 9}}) {
        PathCanvas canvas;
        canvas.initialize({w, h, 16, &pixel});
        canvas.fillCircle(1, 1, 5);
        canvas.beginPath();
        canvas.addRect(-10, -10, 30, 30);
        canvas.fill();
        EXPECT_EQ(pixel, (ColorRGBA8{1, 2, 3, 4}));
    }
}

TEST(PathCanvas, GradientPoolHandsOutDistinctGradientsAndReusesThem)
{
    Canvas c(8, 8);
    CanvasGradient* first[3];
    for (auto& g : first) {
        // Each call returns a reference into the canvas's pool. Three calls in a row give three
        // distinct gradients.
        g = &c.canvas.takeGradient();
        g->addStop(0.5f, kBlack);
    }
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    EXPECT_NE(first[0], first[2]);
    c.canvas.initialize(c.view());
    for (auto* g : first) {
        // After initialize the pool hands out the same objects in the same order, with their stops
        // cleared, and it does not grow.
        CanvasGradient& again = c.canvas.takeGradient();
        EXPECT_EQ(&again, g);
        EXPECT_EQ(again.gradient.stopCount(), 0u);
    }
    EXPECT_EQ(c.canvas.gradientPoolSize(), 3u);
    CanvasGradient& linear = c.canvas.createLinearGradient(1, 2, 3, 4);
    EXPECT_EQ(linear.kind, CanvasGradientKind::linear);
    // createLinearGradient draws from the same pool, so a fourth take grows it to 4.
    EXPECT_EQ(c.canvas.gradientPoolSize(), 4u);
}

TEST(PathCanvas, RepeatedDrawingAllocatesNothing)
{
    Canvas c(120, 80);
    auto draw = [&] {
        // Reinitialising on every pass makes both passes do identical work. Any buffers the canvas
        // grows are grown in the first pass.
        c.canvas.initialize(c.view());
        c.canvas.translate(-3, -2);
        c.canvas.setFillColor({10, 20, 30, 200});
        c.canvas.beginPath();
        c.canvas.moveTo(5, 5);
        for (int i = 0; i < 300; ++i)
            c.canvas.lineTo(5 + float(i % 97), 5 + float((i * 37) % 70));
        c.canvas.fill();
        CanvasGradient& g = c.canvas.createLinearGradient(0, 0, 100, 0);
        g.addStop(0, kBlack).addStop(1, kWhite);
        c.canvas.useGradientStyle(g);
        c.canvas.beginPath();
        c.canvas.arc(60, 40, 30, 0, 5);
        c.canvas.fill();
        c.canvas.fillCircle(20, 20, 15);
    };
    draw();
    // The second pass runs while the AllocationTrap is alive, which is how this test checks that
    // it allocates nothing.
    testkit::AllocationTrap trap;
    draw();
}
