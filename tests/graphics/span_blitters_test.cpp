/*
 * Tests the span blitters and gradient tables, first with hand-filled coverage rows and then
 * through PathCanvas fills. Row holds one coverage row plus bit words marking touched 4-pixel
 * cells. Pixels is a packed RGBA8 buffer with an ImageView over it. Blitter tests call
 * blitSolidColorSpan directly, and gradient tests compare pixels with expectedRunBlend over the
 * Gradient lookup table. The canvas tests draw into views inside guard-filled buffers to check
 * three things: nothing outside a view is written, a reused canvas keeps no coverage, and drawing
 * clipped to dirty rectangles matches a whole draw exactly.
 */
#include "graphics/path_canvas.h"
#include "graphics/span_blitters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

using namespace norix;

namespace {

// One coverage row with its touched-cell words, filled by hand.
struct Row {
    // Eight spare coverage entries past width, and four 64-bit touched words.
    explicit Row(int width) : coverage(size_t(width) + 8, 0), touched(4, 0) {}
    // Adds value at column and, if mark is set, sets the bit for the 4-pixel cell holding it: cell
    // column >> 2, bit cell & 63, in word column >> 8. For example, column 8 is cell 2, which is
    // bit 2 of word 0.
    void add(int column, int32_t value, bool mark)
    {
        coverage[size_t(column)] += value;
        if (mark)
            touched[size_t(column >> 8)] |= uint64_t{1} << ((column >> 2) & 63);
    }
    std::vector<int32_t> coverage;
    std::vector<uint64_t> touched;
};

struct Pixels {
    Pixels(int width, int height, ColorRGBA8 fill) : width(width), data(size_t(width) * height, fill) {}
    // Height is recovered from the data size divided by width, and the pitch in bytes is width * 4
    // for the packed pixels.
    ImageView<ColorRGBA8> view() { return {width, int32_t(data.size() / size_t(width)), int64_t(width) * 4, data.data()}; }
    ColorRGBA8 at(int x, int y = 0) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
    int width;
    std::vector<ColorRGBA8> data;
};

constexpr ColorRGBA8 kBlack{0, 0, 0, 255};
constexpr ColorRGBA8 kWhite{255, 255, 255, 255};

} // namespace

TEST(SolidBlitter, FullCoverageStoresOpaqueColourInRunsAndProcessedCellsAlike)
{
    Pixels pixels(12, 1, kBlack);
    SolidFillState state = SolidFillState::make(pixels.view(), kWhite);
    Row row(12);
    row.add(0, 32768, true);   // cell 0 processed, cell 1 a run at full coverage
    row.add(8, -32768, true);  // cell 2 processed, back to zero
    // Coverage is a running sum: 32768 at column 0 and -32768 at column 8 cover columns 0 to 7
    // fully.
    blitSolidColorSpan(&state, row.coverage.data(), row.touched.data(), 0, 12, 0);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixels.at(x), kWhite) << x;
    for (int x = 8; x < 12; ++x)
        EXPECT_EQ(pixels.at(x), kBlack) << x;
    // The blitter must zero every coverage entry it reads, leaving the row ready for reuse.
    for (int32_t v : row.coverage)
        EXPECT_EQ(v, 0);
}

TEST(SolidBlitter, TranslucentAndFaintCoverageBlendAsInCells)
{
    Pixels pixels(8, 1, kWhite);
    SolidFillState state = SolidFillState::make(pixels.view(), {0, 0, 0, 128});
    Row row(8);
    row.add(0, 32768, false); // only a run: its first entry gives the sum
    // Clearing the touched word leaves no processed cells, so the whole row is a run.
    row.touched[0] = 0;
    blitSolidColorSpan(&state, row.coverage.data(), row.touched.data(), 0, 8, 0);
    // a = (65535 x 32768) >> 16 = 32767: out = dst + (k a >> 16) - (dst a >> 16).
    EXPECT_EQ(pixels.at(5).r, 255 - ((255 * 32767) >> 16));
    // Alpha: dst 255 gains (128*32767)>>16 = 63 and loses (255*32767)>>16 = 127, giving 191. Red
    // is 255 - 127 = 128.
    EXPECT_EQ(pixels.at(5).a, 255 + ((128 * 32767) >> 16) - ((255 * 32767) >> 16));
    Pixels cell(8, 1, kWhite);
    SolidFillState cellState = SolidFillState::make(cell.view(), {0, 0, 0, 128});
    Row processed(8);
    processed.add(0, 32768, true);
    processed.add(4, -32768, true);
    blitSolidColorSpan(&cellState, processed.coverage.data(), processed.touched.data(), 0, 8, 0);
    // The same colour through a processed cell at full coverage must give exactly the run's pixel.
    EXPECT_EQ(cell.at(0), pixels.at(5));

    Pixels faint(8, 1, kWhite);
    SolidFillState black = SolidFillState::make(faint.view(), kBlack);
    Row low(8);
    low.add(0, 127, false); // cov 254: below the run threshold
    blitSolidColorSpan(&black, low.coverage.data(), low.touched.data(), 0, 8, 0);
    // Coverage below the threshold writes nothing, so every pixel stays white.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(faint.at(x), kWhite);
}

TEST(GradientTable, InterpolatesWithoutRoundingUp)
{
    Gradient g;
    g.addStop(0, colorWord(kBlack)).addStop(1, colorWord(kWhite));
    // Adding stops marks the table stale until lookupTable rebuilds it.
    EXPECT_TRUE(g.isTableStale());
    const uint32_t* table = g.lookupTable();
    EXPECT_FALSE(g.isTableStale());
    // Black to white never reaches 255 in colour: entry 255 is 254 and entry 128 is 127, because
    // mixing truncates.
    EXPECT_EQ(colorFromWord(table[255]).r, 254);
    EXPECT_EQ(colorFromWord(table[128]).g, 127);
    EXPECT_EQ(colorFromWord(table[0]), kBlack);
    EXPECT_EQ(colorFromWord(table[255]).a, 255);

    const ColorRGBA8 p{200, 10, 30, 255}, q{20, 250, 90, 128};
    Gradient two;
    // Stops are added out of order: q at 0.75, then p at 0.25.
    two.addStop(0.75f, colorWord(q)).addStop(0.25f, colorWord(p)); // sorted when rebuilt
    table = two.lookupTable();
    // Entries below 64 (0.25*256) hold p and entries from 192 up hold q. Between them, e =
    // 2*(j-64) runs 0 to 254 and mixes as (p*(256-e) + q*e) >> 8, so j = 128 gives e = 128,
    // halfway.
    for (int j = 0; j < 256; ++j) {
        const ColorRGBA8 c = colorFromWord(table[j]);
        if (j < 64) {
            ASSERT_EQ(c, p) << j;
        } else if (j >= 192) {
            ASSERT_EQ(c, q) << j;
        } else {
            const int e = 2 * (j - 64);
            ASSERT_EQ(c.r, (p.r * (256 - e) + q.r * e) >> 8) << j;
            ASSERT_EQ(c.a, (p.a * (256 - e) + q.a * e) >> 8) << j;
        }
    }
}

TEST(GradientTable, StopCountsAndOddPositions)
{
    Gradient g;
    // With no stops, every entry is 0.
    EXPECT_EQ(g.lookupTable()[17], 0u);
    g.addStop(0.3f, 0x11223344);
    // A single stop fills the whole table with its colour, whatever its position.
    EXPECT_EQ(g.lookupTable()[0], 0x11223344u);
    EXPECT_EQ(g.lookupTable()[255], 0x11223344u);
    g.clearStops();
    EXPECT_EQ(g.stopCount(), 0u);
    EXPECT_TRUE(g.isTableStale());
    // NaN and -3 clamp to position 0, and 7 clamps to 1.
    g.addStop(std::nanf(""), 1).addStop(-3, 2).addStop(7, 3);
    EXPECT_EQ(g.stops()[0].position, 0.0f);
    EXPECT_EQ(g.stops()[1].position, 0.0f);
    EXPECT_EQ(g.stops()[2].position, 1.0f);
    EXPECT_EQ(g.lookupTable()[255] >> 24, 0u); // mixes toward the last stop; nothing out of range
}

namespace {

// The pixel a full-coverage run gives over dst with the table colour at index.
ColorRGBA8 expectedRunBlend(ColorRGBA8 dst, uint32_t word)
{
    const ColorRGBA8 k = colorFromWord(word);
    // alpha = (65535 * a*256) >> 16. For a = 255 this is 65279, so an opaque 255 channel over
    // black gives (255*65279)>>16 = 254.
    const uint32_t alpha = (65535u * (k.a * 256u)) >> 16;
    auto channel = [&](uint8_t d, uint8_t c) {
        // Same form as the blitter: dst + (c*alpha>>16) - (dst*alpha>>16), clamped to 0..255.
        return uint8_t(std::clamp<int>(int(d + ((c * alpha) >> 16) - ((d * alpha) >> 16)), 0, 255));
    };
    return {channel(dst.r, k.r), channel(dst.g, k.g), channel(dst.b, k.b), channel(dst.a, k.a)};
}

} // namespace

TEST(GradientBlitter, LinearIndexFollowsTheAxis)
{
    Pixels pixels(320, 4, kBlack);
    PathCanvas canvas;
    canvas.initialize(pixels.view());
    // The axis runs from x 0 to 256 on a 320-wide target. Pixel x uses entry x up to 255 and the
    // last entry beyond.
    CanvasGradient& g = canvas.createLinearGradient(0, 0, 256, 0);
    for (int i = 0; i <= 8; ++i)
        g.addStop(float(i) / 8, ColorRGBA8{uint8_t(i * 30), uint8_t(255 - i * 30), uint8_t(i * 7), 255});
    canvas.useGradientStyle(g);
    canvas.beginPath();
    // The rectangle overruns the target on every side, so every row is fully covered.
    canvas.addRect(-8, 0, 400, 4);
    canvas.fill();
    const uint32_t* table = g.gradient.lookupTable();
    for (int x = 4; x < 320; ++x) // cell 0 is processed (the left carry), the rest is one run
        ASSERT_EQ(pixels.at(x, 2), expectedRunBlend(kBlack, table[std::min(x, 255)])) << x;
}

TEST(GradientBlitter, CoincidentPointsPaintEntryZero)
{
    Pixels pixels(40, 8, kBlack);
    PathCanvas canvas;
    canvas.initialize(pixels.view());
    // Start and end coincide, so there is no axis length. Every covered pixel must equal the run
    // blend of the fixed word 0xFF0000FF.
    CanvasGradient& g = canvas.createLinearGradient(20, 4, 20, 4);
    g.addStop(0, ColorRGBA8{255, 0, 0, 255}).addStop(1, ColorRGBA8{0, 0, 255, 255});
    canvas.useGradientStyle(g);
    canvas.beginPath();
    canvas.addRect(-1, -1, 50, 50);
    canvas.fill();
    for (int x = 4; x < 40; ++x)
        ASSERT_EQ(pixels.at(x, 5), expectedRunBlend(kBlack, 0xFF0000FF)) << x;
}

TEST(GradientBlitter, EllipticalReachesTheEndAtBothRadii)
{
    Pixels pixels(240, 120, kBlack);
    CanvasGradient g;
    g.kind = CanvasGradientKind::elliptical;
    // Centre (100, 50), axis end (200, 50), cross radius 20.
    g.x0 = 100, g.y0 = 50, g.x1 = 200, g.y1 = 50, g.crossRadius = 20;
    for (int i = 0; i < 256; i += 5) // distinct colours so the index can be read back
        g.addStop(float(i) / 256, ColorRGBA8{uint8_t(i), 0, 0, 255});
    GradientFillState state = GradientFillState::makeElliptical(pixels.view(), g);
    // axisX is 256/100 = 2.56 index steps per pixel along the axis, and crossY has magnitude
    // 256/20 = 12.8.
    EXPECT_FLOAT_EQ(state.axisX, 2.56f);
    EXPECT_FLOAT_EQ(state.crossY, -12.8f);
    PathCanvas canvas;
    canvas.initialize(pixels.view());
    canvas.useGradientStyle(g);
    canvas.beginPath();
    canvas.addRect(-1, -1, 300, 300);
    canvas.fill();
    const uint32_t* table = g.gradient.lookupTable();
    // Index 0 at the centre, 128 halfway along either radius (50 px along the axis, 10 px across),
    // and 255 at and beyond both radii.
    EXPECT_EQ(pixels.at(100, 50), expectedRunBlend(kBlack, table[0]));
    EXPECT_EQ(pixels.at(150, 50), expectedRunBlend(kBlack, table[128]));
    EXPECT_EQ(pixels.at(100, 60), expectedRunBlend(kBlack, table[128]));
    EXPECT_EQ(pixels.at(200, 50), expectedRunBlend(kBlack, table[255]));
    EXPECT_EQ(pixels.at(100, 70), expectedRunBlend(kBlack, table[255]));
    EXPECT_EQ(pixels.at(100, 100), expectedRunBlend(kBlack, table[255]));
}

TEST(GradientBlitter, NoStopsLeaveTheTargetAlone)
{
    // Without stops, the gradient fill must leave every pixel as it was.
    Pixels pixels(16, 16, {9, 8, 7, 6});
    PathCanvas canvas;
    canvas.initialize(pixels.view());
    canvas.useGradientStyle(canvas.createLinearGradient(0, 0, 16, 16));
    canvas.fillCircle(8, 8, 6);
    for (const ColorRGBA8& p : pixels.data)
        ASSERT_EQ(p, (ColorRGBA8{9, 8, 7, 6}));
}

// Views of every width 1 to 9 inside a larger buffer: shapes that overrun every side never
// touch the guard pixels, whichever blitter draws them.
TEST(SpanBlitters, NeverWriteOutsideTheView)
{
    // The guard colour fills the whole buffer, and the view starts 4 pixels in on each side with 6
    // rows.
    constexpr ColorRGBA8 kGuard{1, 2, 3, 4};
    for (int width = 1; width <= 9; ++width) {
        for (int style = 0; style < 3; ++style) {
            const int bufferWidth = width + 16, bufferHeight = 14;
            std::vector<ColorRGBA8> buffer(size_t(bufferWidth) * bufferHeight, kGuard);
            // The pitch is a whole buffer row in bytes, and the origin is offset to (4, 4).
            ImageView<ColorRGBA8> view{width, 6, int64_t(bufferWidth) * 4, buffer.data() + 4 * bufferWidth + 4};
            PathCanvas canvas;
            canvas.initialize(view);
            if (style == 0) {
                canvas.setFillColor({200, 100, 50, 255});
            } else {
                CanvasGradient& g = canvas.createLinearGradient(0, 0, float(width), 3);
                g.kind = style == 1 ? CanvasGradientKind::linear : CanvasGradientKind::elliptical;
                g.crossRadius = 2;
                g.addStop(0, ColorRGBA8{0, 255, 0, 255}).addStop(1, ColorRGBA8{255, 0, 0, 128});
                canvas.useGradientStyle(g);
            }
            canvas.beginPath();
            // A rectangle far larger than the view, plus a triangle and a circle reaching past the
            // right edge.
            canvas.addRect(-20, -20, 60, 60);
            canvas.moveTo(0.5f, 0.25f);
            canvas.lineTo(float(width) + 9.5f, 2.7f);
            canvas.lineTo(1.3f, 9.0f);
            canvas.fill();
            canvas.fillCircle(float(width), 3, 4.3f);
            for (int y = 0; y < bufferHeight; ++y)
                for (int x = 0; x < bufferWidth; ++x) {
                    const bool inView = x >= 4 && x < 4 + width && y >= 4 && y < 10;
                    const ColorRGBA8 p = buffer[size_t(y) * size_t(bufferWidth) + size_t(x)];
                    // Outside the view stays the guard. Every view pixel must be painted, since
                    // the rectangle covers all of it.
                    if (!inView)
                        ASSERT_EQ(p, kGuard) << "width " << width << " style " << style << " at " << x << "," << y;
                    else
                        ASSERT_NE(p, kGuard) << "width " << width << " style " << style << " at " << x << "," << y;
                }
        }
    }
}

// Random polygons with points near and far (up to the coordinate limit and beyond) into small
// guarded views: nothing outside the view changes and every row leaves the coverage clean.
TEST(SpanBlitters, RandomExtremePathsStayInsideTheView)
{
    constexpr ColorRGBA8 kGuard{7, 7, 7, 7};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0, 1);
    // Each lineTo picks one of five scales, and the -0.3 offset places points on both sides of the
    // origin.
    const float scales[] = {1.0f, 30.0f, 1e4f, 3e6f, 1e12f};
    for (int trial = 0; trial < 300; ++trial) {
        const int width = 1 + int(rng() % 37), height = 1 + int(rng() % 23);
        const int bufferWidth = width + 8;
        std::vector<ColorRGBA8> buffer(size_t(bufferWidth) * size_t(height + 8), kGuard);
        ImageView<ColorRGBA8> view{width, height, int64_t(bufferWidth) * 4, buffer.data() + 4 * bufferWidth + 4};
        PathCanvas canvas;
        canvas.initialize(view);
        canvas.setFillColor({uint8_t(rng()), 90, 200, uint8_t(rng())});
        // One trial in three uses a gradient, elliptical on odd trials: trial 1 is elliptical and
        // trial 4 is linear.
        if (trial % 3 == 1) {
            CanvasGradient& g = canvas.createLinearGradient(0, 0, unit(rng) * 40, unit(rng) * 40);
            g.kind = trial % 2 ? CanvasGradientKind::elliptical : CanvasGradientKind::linear;
            g.crossRadius = unit(rng) * 10;
            g.addStop(0, ColorRGBA8{255, 0, 0, 255}).addStop(unit(rng), ColorRGBA8{0, 0, 255, 100});
            canvas.useGradientStyle(g);
        }
        canvas.beginPath();
        canvas.moveTo(unit(rng) * width, unit(rng) * height);
        for (int i = 0; i < 12; ++i) {
            const float scale = scales[rng() % 5];
            canvas.lineTo((unit(rng) - 0.3f) * scale, (unit(rng) - 0.3f) * scale);
        }
        canvas.fill();
        // Only pixels outside the view are checked, since the random shape may leave anything
        // inside.
        for (int y = 0; y < height + 8; ++y)
            for (int x = 0; x < bufferWidth; ++x)
                if (x < 4 || x >= 4 + width || y < 4 || y >= 4 + height) {
                    ASSERT_EQ(buffer[size_t(y) * size_t(bufferWidth) + size_t(x)], kGuard)
                        << "trial " << trial << " at " << x << "," << y;
                }
        // A second, simple fill must come out as if on a fresh canvas: no leftovers from the first.
        std::vector<ColorRGBA8> again(buffer.size(), kGuard), fresh(buffer.size(), kGuard);
        ImageView<ColorRGBA8> againView{width, height, view.pitch, again.data() + 4 * bufferWidth + 4};
        ImageView<ColorRGBA8> freshView{width, height, view.pitch, fresh.data() + 4 * bufferWidth + 4};
        PathCanvas other;
        // The used canvas and a new one are each initialised on a fresh buffer and fill the same
        // inset rectangle. Any coverage left from the first fill would make the two buffers
        // differ.
        for (auto [c, v] : {std::pair{&canvas, againView}, std::pair{&other, freshView}}) {
            c->initialize(v);
            c->beginPath();
            c->addRect(0.5f, 0.25f, float(width) - 1.0f, float(height));
            c->fill();
        }
        ASSERT_EQ(again, fresh) << "trial " << trial;
    }
}

// Layered random scenes (translucent and opaque colours, both gradient kinds, points far outside)
// drawn once whole and once per random dirty rectangle: every pixel inside a rectangle equals the
// whole draw exactly, and nothing outside the rectangles changes.
TEST(SpanBlitters, DirtyRectanglesDrawExactlyThePixelsOfAWholeDraw)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int trial = 0; trial < 150; ++trial) {
        const int width = 4 + int(rng() % 45), height = 2 + int(rng() % 20);
        // One seed per trial makes every draw of the scene issue identical calls.
        const uint32_t sceneSeed = rng();
        auto drawScene = [&](PathCanvas& canvas, const ImageView<ColorRGBA8>& view, const IntRect& dirty) {
            // Reseeding inside the lambda replays the same random scene on each call.
            std::mt19937 scene(sceneSeed);
            std::uniform_real_distribution<float> u(0, 1);
            canvas.initialize(view, dirty);
            for (int layer = 0; layer < 4; ++layer) {
                const int style = int(scene() % 3);
                // Layer 0 is opaque, and later layers take a random alpha.
                canvas.setFillColor({uint8_t(scene()), uint8_t(scene()), 200, uint8_t(layer == 0 ? 255 : scene())});
                if (style != 0) {
                    CanvasGradient& g = canvas.createLinearGradient(u(scene) * width, u(scene) * height,
                                                                    u(scene) * 2 * width - 10, u(scene) * 40 - 7);
                    g.kind = style == 2 ? CanvasGradientKind::elliptical : CanvasGradientKind::linear;
                    g.crossRadius = 1 + u(scene) * 9;
                    g.addStop(0, ColorRGBA8{255, 40, 0, 255}).addStop(u(scene), ColorRGBA8{0, 90, 255, 90});
                    canvas.useGradientStyle(g);
                }
                canvas.beginPath();
                canvas.moveTo((u(scene) * 1.4f - 0.2f) * width, (u(scene) * 1.4f - 0.2f) * height);
                for (int i = 0; i < 7; ++i) {
                    // One point in five reaches 300 times the size, far outside the view.
                    const float reach = scene() % 5 == 0 ? 300.0f : 1.4f;
                    canvas.lineTo((u(scene) * reach - 0.2f) * width, (u(scene) * reach - 0.2f) * height);
                }
                canvas.arc(u(scene) * width, u(scene) * height, 0.5f + u(scene) * 9, 0, 5.5f);
                canvas.fill();
            }
        };
        Pixels background(width, height, kBlack);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                background.data[size_t(y * width + x)] = {uint8_t(x * 5), uint8_t(y * 11), 70, uint8_t(x * y)};
        Pixels whole = background;
        PathCanvas canvas;
        // The whole draw uses the view's full bounds as its dirty rectangle.
        drawScene(canvas, whole.view(), whole.view().bounds());

        for (int n = 0; n < 3; ++n) {
            const int x0 = int(rng() % uint32_t(width)), y0 = int(rng() % uint32_t(height));
            // x1 ranges from x0+1 to width and y1 from y0+1 to height, so r is non-empty and lies
            // inside the view.
            const IntRect r{x0, y0, x0 + 1 + int(rng() % uint32_t(width - x0)), y0 + 1 + int(rng() % uint32_t(height - y0))};
            Pixels partial = background;
            // The same canvas is reused for each partial draw, so initialize must clear anything
            // from the previous draw.
            drawScene(canvas, partial.view(), r);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(partial.at(x, y), (r.contains(x, y) ? whole : background).at(x, y))
                        << "trial " << trial << " at " << x << "," << y << (r.contains(x, y) ? " inside" : " outside");
        }
    }
}
