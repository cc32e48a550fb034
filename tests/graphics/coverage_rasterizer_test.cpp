/*
 * Checks CoverageRasterizer by rendering polygons given in pixels and recording what it hands to
 * the span blitter. The polygons are converted to the rasterizer's 24.8 fixed-point input first.
 * CoverageRecorder is passed as the blitter context. For each blitted row it lets walkCoverageRow
 * turn the row's accumulated coverage into per-pixel sums, stored in a width-by-height grid that
 * starts at zero. A full pixel under one winding reads as ±32768, so the area tests divide by
 * 32768 and compare with pixelArea, an exact clipped-polygon area. Each render needs begin with
 * the clip box first, then the subpaths, and one rasterizer is reused across begin calls.
 */
#include "graphics/coverage_rasterizer.h"
#include "graphics/coverage_walk.h"

#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace norix;

namespace {

// Records every pixel's coverage sum as the blitter contract defines it, and how it was reached.
struct CoverageRecorder {
    // Sizes every grid to width × height with sums at zero, so pixels the rasterizer never reaches
    // read as zero coverage.
    explicit CoverageRecorder(int width, int height)
        : width(width), sums(size_t(width) * height, 0), processed(size_t(width) * height, false),
          rowsSeen(size_t(height), 0)
    {
    }

    // Static trampoline matching SpanBlitter, whose context is the recorder itself. It counts the
    // call in rowsSeen and stores y before walking, because index() reads y to pick the row that
    // run and cell write into.
    static void blit(void* context, int32_t* coverage, const uint64_t* touched, int32_t spanStart,
                     int32_t spanEnd, int32_t y)
    {
        auto& self = *static_cast<CoverageRecorder*>(context);
        self.rowsSeen[size_t(y)]++;
        self.y = y;
        // The recorder is handed to the walker as the sink for the row's results.
        walkCoverageRow(coverage, touched, spanStart, spanEnd, self);
        // Everything in the span must have been cleared for the next row.
        for (int32_t x = spanStart; x < spanEnd; ++x)
            EXPECT_EQ(coverage[x], 0) << "row " << y << " column " << x;
    }

    // Stores one sum for columns x0 to x1 - 1, cut at the grid width so a run reaching past the
    // right edge stops there.
    void run(int32_t x0, int32_t x1, int32_t sum)
    {
        for (int32_t x = x0; x < std::min(x1, width); ++x)
            sums[index(x)] = sum;
    }
    // Stores four consecutive per-pixel sums starting at x, stopping at the grid width: with width
    // 10 and x = 8 only columns 8 and 9 are written. processed marks the pixels written this way.
    void cell(int32_t x, const int32_t s[4])
    {
        for (int i = 0; i < 4 && x + i < width; ++i) {
            sums[index(x + i)] = s[i];
            processed[index(x + i)] = true;
        }
    }

    // The row comes from the y set by the last blit call, so this only addresses the row being
    // walked.
    size_t index(int32_t x) const { return size_t(y) * size_t(width) + size_t(x); }
    // Reads any row after rendering; unreached pixels stay 0.
    int32_t at(int x, int row) const { return sums[size_t(row) * size_t(width) + size_t(x)]; }
    SpanBlitter blitter() { return {&CoverageRecorder::blit, this}; }

    int width;
    int32_t y = 0;
    std::vector<int32_t> sums;
    std::vector<bool> processed;
    std::vector<int> rowsSeen;
};

// Pixels to 24.8 fixed point, truncating toward zero: 10.5 gives 2688 and -0.3 gives -76.
int32_t fx(double pixels)
{
    return int32_t(pixels * 256.0);
}

// The first point starts the subpath, the rest become line segments, and closeSubpath adds the
// edge back to the start; the vector must hold at least one point.
void addPolygon(CoverageRasterizer& r, const std::vector<std::pair<double, double>>& points)
{
    r.startSubpath(fx(points[0].first), fx(points[0].second));
    for (size_t i = 1; i < points.size(); ++i)
        r.lineTo(fx(points[i].first), fx(points[i].second));
    r.closeSubpath();
}

// The two vertex orders run the same rectangle in opposite directions, which the rasterizer
// reports with opposite signs (-32768 versus 32768 for a covered pixel).
void addRect(CoverageRasterizer& r, double x0, double y0, double x1, double y1, bool clockwise = true)
{
    if (clockwise)
        addPolygon(r, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    else
        addPolygon(r, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

// Exact area of a convex polygon inside the unit pixel (px, py), by Sutherland-Hodgman clipping.
double pixelArea(std::vector<std::pair<double, double>> poly, int px, int py)
{
    // Keeps the part of poly on the inside of one line: each inside vertex is kept, and where an
    // edge crosses the line the crossing point is added. poly is replaced by the result so the
    // four clips chain.
    auto clip = [&](auto inside, auto cross) {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            auto a = poly[i], b = poly[(i + 1) % poly.size()];
            if (inside(a))
                out.push_back(a);
            if (inside(a) != inside(b))
                out.push_back(cross(a, b));
        }
        poly = out;
    };
    // The crossing is only asked for when a and b lie on opposite sides of x, so b.first - a.first
    // is never zero here; the same holds for atY.
    auto atX = [](double x) {
        return [x](auto a, auto b) {
            return std::pair{x, a.second + (b.second - a.second) * (x - a.first) / (b.first - a.first)};
        };
    };
    auto atY = [](double y) {
        return [y](auto a, auto b) {
            return std::pair{a.first + (b.first - a.first) * (y - a.second) / (b.second - a.second), y};
        };
    };
    // Clips to px ≤ x ≤ px + 1 and py ≤ y ≤ py + 1 in turn, leaving the polygon's part inside the
    // pixel, possibly empty.
    clip([&](auto p) { return p.first >= px; }, atX(px));
    clip([&](auto p) { return p.first <= px + 1; }, atX(px + 1));
    clip([&](auto p) { return p.second >= py; }, atY(py));
    clip([&](auto p) { return p.second <= py + 1; }, atY(py + 1));
    // Shoelace formula. The absolute value makes the result independent of vertex order, matching
    // the tests' use of std::abs on sums. An empty result gives 0.
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        auto a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.first * b.second - b.first * a.second;
    }
    return std::fabs(area) / 2;
}

} // namespace

TEST(CoverageRasterizer, SquareGivesFullCoverageInsideAndNothingOutside)
{
    // Both vertex orders must cover exactly the same 100 pixels, differing only in sign.
    for (bool clockwise : {true, false}) {
        CoverageRasterizer r;
        CoverageRecorder rec(32, 32);
        r.begin(0, 0, 32, 32);
        addRect(r, 10, 10, 20, 20, clockwise);
        r.render(rec.blitter());
        const int32_t expected = clockwise ? -32768 : 32768;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
                ASSERT_EQ(rec.at(x, y), inside ? expected : 0) << x << "," << y;
            }
    }
}

TEST(CoverageRasterizer, HalfPixelEdgeGivesHalfCoverage)
{
    CoverageRasterizer r;
    CoverageRecorder rec(32, 32);
    r.begin(0, 0, 32, 32);
    // Counterclockwise order, so sums are positive. The left edge at 10.5 leaves half of column 10
    // covered: 32768 / 2 = 16384.
    addRect(r, 10.5, 10, 20, 20, false);
    r.render(rec.blitter());
    EXPECT_EQ(rec.at(10, 15), 16384);
    EXPECT_EQ(rec.at(11, 15), 32768);
    EXPECT_EQ(rec.at(9, 15), 0);
}

TEST(CoverageRasterizer, WindingsAddAndCancel)
{
    CoverageRasterizer r;
    CoverageRecorder rec(40, 40);
    r.begin(0, 0, 40, 40);
    // Two clockwise copies add to -65536 where both cover. The counterclockwise inner square adds
    // +32768 inside 10..20, leaving -32768.
    addRect(r, 5, 5, 30, 30);
    addRect(r, 5, 5, 30, 30);
    addRect(r, 10, 10, 20, 20, false); // hole in one of the two windings
    r.render(rec.blitter());
    EXPECT_EQ(rec.at(7, 7), -65536);
    EXPECT_EQ(rec.at(15, 15), -32768);
    EXPECT_EQ(rec.at(35, 15), 0);
}

TEST(CoverageRasterizer, ShapesOffTheSidesStillWindThePixelsInside)
{
    CoverageRasterizer r;
    CoverageRecorder rec(64, 16);
    r.begin(0, 0, 64, 16);
    // The rectangle starts at -50, left of the clip box, yet every pixel from 0 to 29 on row 5
    // must read full coverage: edges left of the box still wind the pixels to their right.
    addRect(r, -50, 2, 30, 10);
    r.render(rec.blitter());
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(std::abs(rec.at(x, 5)), x < 30 ? 32768 : 0) << x;

    CoverageRecorder outside(64, 16);
    r.begin(0, 0, 64, 16);
    // All three shapes lie wholly left or right of the box, so no pixel anywhere may receive
    // coverage.
    addRect(r, -50, 2, -10, 10);
    addRect(r, 70, 2, 900, 10);
    addPolygon(r, {{-20, 0}, {-5, 3}, {-30, 12}}); // a slanted shape wholly left
    r.render(outside.blitter());
    EXPECT_TRUE(std::all_of(outside.sums.begin(), outside.sums.end(), [](int32_t s) { return s == 0; }));

    // A triangle crossing both sides: inside pixels still get their exact share.
    CoverageRecorder wide(64, 16);
    r.begin(0, 0, 64, 16);
    std::vector<std::pair<double, double>> tri = {{-40, 1}, {120, 6.5}, {-30, 14}}; // on the 24.8 grid
    addPolygon(r, tri);
    r.render(wide.blitter());
    // The tolerance is 0.01 of a pixel's area after scaling 32768 down to 1.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_NEAR(std::abs(wide.at(x, y)) / 32768.0, pixelArea(tri, x, y), 0.01) << x << "," << y;
}

// Every pixel of a smaller clip box gets exactly the sum it gets with the whole box, for random
// polygons reaching far past every side: clipping never changes an edge's own arithmetic.
TEST(CoverageRasterizer, SumsInsideASmallerClipBoxEqualTheWholeBox)
{
    // The fixed seed keeps the 200 trials repeatable. Width ranges over 8 to 67 and height over 4
    // to 33.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0, 1);
    CoverageRasterizer r;
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 8 + int(rng() % 60), h = 4 + int(rng() % 30);
        std::vector<std::pair<double, double>> polygon;
        for (int i = 0; i < 9; ++i) {
            // About one vertex in four is spread up to 400 times the box size, the rest from -0.25
            // to 1.25 times it, so edges cross every side of the box.
            const double reach = rng() % 4 == 0 ? 400.0 : 1.5;
            polygon.push_back({(unit(rng) * reach - 0.25) * w, (unit(rng) * reach - 0.25) * h});
        }
        CoverageRecorder whole(w, h);
        r.begin(0, 0, w, h);
        addPolygon(r, polygon);
        r.render(whole.blitter());
        const int x0 = int(rng() % uint32_t(w)), y0 = int(rng() % uint32_t(h));
        // The sub-box is never empty and stays inside the whole one: with w = 10 and x0 = 7, x1 is
        // 8, 9 or 10.
        const int x1 = x0 + 1 + int(rng() % uint32_t(w - x0)), y1 = y0 + 1 + int(rng() % uint32_t(h - y0));
        CoverageRecorder part(w, h);
        r.begin(x0, y0, x1, y1);
        addPolygon(r, polygon);
        r.render(part.blitter());
        // Only pixels of the sub-box are compared; part holds zeros elsewhere.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                ASSERT_EQ(part.at(x, y), whole.at(x, y)) << "trial " << trial << " at " << x << "," << y;
    }
}

TEST(CoverageRasterizer, MatchesExactAreaOfRandomTriangles)
{
    std::mt19937 rng(7);
    // Coordinates run from -8 to 45 over a 37 by 35 box, so many triangles cross the box edges.
    std::uniform_real_distribution<double> coord(-8, 45);
    CoverageRasterizer r;
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::pair<double, double>> tri(3);
        for (auto& p : tri) // on the 24.8 grid, so the reference sees the same triangle
            p = {fx(coord(rng)) / 256.0, fx(coord(rng)) / 256.0};
        CoverageRecorder rec(37, 35);
        r.begin(0, 0, 37, 35);
        addPolygon(r, tri);
        r.render(rec.blitter());
        for (int y = 0; y < 35; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_NEAR(std::abs(rec.at(x, y)) / 32768.0, pixelArea(tri, x, y), 0.01)
                    << "trial " << trial << " pixel " << x << "," << y;
    }
}

TEST(CoverageRasterizer, HorizontalAndEmptyPathsRenderNothing)
{
    CoverageRasterizer r;
    CoverageRecorder rec(16, 16);
    r.begin(0, 0, 16, 16);
    // A single horizontal segment spans no rows, so it adds nothing; currentX still follows the
    // pen to the segment's end.
    r.startSubpath(fx(2), fx(3));
    r.lineTo(fx(12), fx(3));
    EXPECT_EQ(r.currentX(), fx(12));
    r.render(rec.blitter());
    // A begin with no path at all must render nothing either.
    r.begin(0, 0, 16, 16);
    r.render(rec.blitter());
    // Edges that only touch the top or bottom line of the clip box are dropped.
    r.begin(0, 0, 16, 16);
    addPolygon(r, {{2, -5}, {8, 0}, {4, -3}});
    addPolygon(r, {{2, 16}, {8, 20}, {4, 25}});
    r.render(rec.blitter());
    // rec is shared by all three renders, so an all-zero rowsSeen means none of them called the
    // blitter for any row.
    EXPECT_TRUE(std::all_of(rec.rowsSeen.begin(), rec.rowsSeen.end(), [](int n) { return n == 0; }));
}

TEST(CoverageRasterizer, ReusesEdgeBlocksAndArrays)
{
    CoverageRasterizer r;
    std::vector<std::pair<double, double>> star;
    // Alternating radii 45 and 20 make a 150-point star. The centre (50,50) lies within the inner
    // radius and so is fully covered.
    for (int i = 0; i < 150; ++i) { // more than one block of 100 edges
        const double a = i * 2 * 3.14159265358979 / 150;
        const double radius = i % 2 ? 20 : 45;
        star.push_back({50 + radius * std::cos(a), 50 + radius * std::sin(a)});
    }
    CoverageRecorder first(100, 100), second(100, 100);
    r.begin(0, 0, 100, 100);
    addPolygon(r, star);
    r.render(first.blitter());
    {
        // The second begin, addPolygon and render run inside the trap's scope, so they have to
        // reuse the storage the first pass grew.
        testkit::AllocationTrap trap;
        r.begin(0, 0, 100, 100);
        addPolygon(r, star);
        r.render(second.blitter());
    }
    // Reuse must not change the result: both passes give identical grids.
    EXPECT_EQ(first.sums, second.sums);
    EXPECT_EQ(std::abs(first.at(50, 50)), 32768);
}

TEST(CoverageRasterizer, ClipWidthNotMultipleOfFour)
{
    // Clip widths 1 to 9 include every remainder modulo four. The recorder is 12 wide so writes
    // past the clip box would show.
    for (int width = 1; width <= 9; ++width) {
        CoverageRasterizer r;
        CoverageRecorder rec(12, 8);
        r.begin(0, 0, width, 8);
        // Both shapes reach well past the clip box's right side.
        addRect(r, -3, 1, 40, 6);
        addPolygon(r, {{0.3, 0.2}, {width + 5.5, 3.3}, {0.7, 7.9}});
        r.render(rec.blitter());
        for (int y = 0; y < 8; ++y)
            for (int x = width; x < 12; ++x)
                ASSERT_EQ(rec.at(x, y), 0) << "width " << width << " pixel " << x << "," << y;
    }
}
