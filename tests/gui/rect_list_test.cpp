/*
 * Tests removeOverlaps and cutIntoTiles on RectList, along with the small rectangle helpers.
 * Hand-worked examples fix the exact output order. Random lists are checked with the CoverMap
 * pixel oracle: the same union as the input, no pixel covered twice, and no empty rectangle. A
 * last test repeats one frame's calls on reused lists while an AllocationTrap is active.
 */
#include "gui/rect_list.h"

#include "tests/gui/rect_oracle.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace norix;
using guitest::CoverMap;

RectList listOf(std::initializer_list<IntRect> rects)
{
    RectList list;
    for (const IntRect& r : rects)
        list.push(r);
    return list;
}

std::vector<IntRect> vectorOf(const RectList& list)
{
    return {list.begin(), list.end()};
}

struct OverlapCase {
    const char* what;
    std::vector<IntRect> input;
    std::vector<IntRect> expected; // in output order
};

TEST(RemoveOverlaps, ExamplesInOutputOrder)
{
    // In the first case the later rectangle comes out whole and first. The earlier one is cut into
    // the strip above it (y 0 to 5) and the strip to its left (x 0 to 5, y 5 to 10).
    const OverlapCase cases[] = {
        {"earlier cut into top and left, later whole",
         {{0, 0, 10, 10}, {5, 5, 15, 15}},
         {{5, 5, 15, 15}, {0, 0, 10, 5}, {0, 5, 5, 10}}},
        {"later inside earlier is removed", {{0, 0, 20, 20}, {5, 5, 10, 10}}, {{0, 0, 20, 20}}},
        {"earlier inside later is dropped", {{5, 5, 10, 10}, {0, 0, 20, 20}}, {{0, 0, 20, 20}}},
        {"equal rectangles keep one", {{1, 1, 4, 4}, {1, 1, 4, 4}}, {{1, 1, 4, 4}}},
        {"cross cuts the earlier into top and bottom",
         {{0, 4, 10, 6}, {4, 0, 6, 10}},
         {{4, 0, 6, 10}, {0, 4, 4, 6}, {6, 4, 10, 6}}},
        {"empty list", {}, {}},
        {"only empty rectangles", {{3, 3, 3, 9}, {0, 5, 7, 5}}, {}},
        {"touching edges do not overlap", {{0, 0, 5, 5}, {5, 0, 9, 5}}, {{0, 0, 5, 5}, {5, 0, 9, 5}}},
    };
    for (const OverlapCase& c : cases) {
        RectList work;
        for (const IntRect& r : c.input)
            work.push(r);
        RectList out;
        removeOverlaps(out, work);
        EXPECT_EQ(vectorOf(out), c.expected) << c.what;
    }
}

TEST(RemoveOverlaps, RandomListsGiveDisjointExactCovers)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        RectList work;
        const int count = int(rng() % 12);
        for (int i = 0; i < count; ++i)
            work.push(guitest::randomRect(rng, 48));
        const CoverMap before = CoverMap::of(48, work);
        RectList out;
        // A marker rectangle placed in out beforehand must survive, which shows that the results
        // are appended.
        out.push({0, 0, 0, 0}); // output is appended to, never cleared
        removeOverlaps(out, work);
        EXPECT_EQ(out[0], (IntRect{0, 0, 0, 0}));
        std::vector<IntRect> produced(out.begin() + 1, out.end());
        const CoverMap after = CoverMap::of(48, produced);
        ASSERT_TRUE(after.sameUnion(before)) << "round " << round;
        ASSERT_TRUE(after.noPixelTwice()) << "round " << round;
        for (const IntRect& r : produced)
            ASSERT_FALSE(r.empty());
        // The work list may be changed by the call, but the pixels it covers must stay the same.
        ASSERT_TRUE(CoverMap::of(48, work).sameUnion(before)) << "the work list keeps its union";
    }
}

TEST(CutIntoTiles, ExamplesInOutputOrder)
{
    RectList out;
    // The first area is 130 wide from x 10, giving columns of 64, 64 and 2. Its height is exactly
    // 64, giving one row. The zero-width area gives nothing, and 65 rows give one full tile plus a
    // one-pixel row.
    cutIntoTiles(out, listOf({{10, 20, 140, 84}, {5, 5, 5, 50}, {0, 0, 64, 65}}), 64, 64);
    const std::vector<IntRect> expected = {
        {10, 20, 74, 84}, {74, 20, 138, 84}, {138, 20, 140, 84}, // last column narrower
        {0, 0, 64, 64},   {0, 64, 64, 65},                       // the empty area gave none
    };
    EXPECT_EQ(vectorOf(out), expected);
}

TEST(CutIntoTiles, TilesCoverExactlyAndStayWithinTheTileSize)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        RectList areas;
        areas.push(guitest::randomRect(rng, 300));
        RectList tiles;
        cutIntoTiles(tiles, areas, 64, 64);
        const CoverMap cover = CoverMap::of(300, tiles);
        ASSERT_TRUE(cover.sameUnion(CoverMap::of(300, areas)));
        ASSERT_TRUE(cover.noPixelTwice());
        for (const IntRect& t : tiles) {
            ASSERT_FALSE(t.empty());
            ASSERT_LE(t.width(), 64);
            ASSERT_LE(t.height(), 64);
        }
    }
}

// The frame pipeline runs both on every frame with lists it reuses: once grown, no allocation.
TEST(RectLists, ReusedListsAllocateNothing)
{
    RectList work, out, tiles;
    const auto frame = [&] {
        work.clear();
        out.clear();
        tiles.clear();
        for (int i = 0; i < 6; ++i)
            work.push({i * 30, i * 20, i * 30 + 100, i * 20 + 90});
        removeOverlaps(out, work);
        cutIntoTiles(tiles, out, 64, 64);
    };
    // The first frame lets the three lists grow to the size this frame needs; only the second
    // frame runs under the trap.
    frame();
    testkit::AllocationTrap trap;
    frame();
}

TEST(RectOperations, IntersectionContainmentAndBounds)
{
    const IntRect a{0, 0, 10, 10};
    EXPECT_EQ(intersectRects(a, {5, 5, 15, 15}), (IntRect{5, 5, 10, 10}));
    EXPECT_TRUE(intersectRects(a, {20, 20, 30, 30}).empty());
    // boundingRect ignores an empty rectangle on either side, while intersectRects returns an
    // empty second argument unchanged.
    EXPECT_EQ(intersectRects(a, {3, 3, 3, 9}), (IntRect{3, 3, 3, 9})); // an empty b comes back as it is
    EXPECT_TRUE(rectInside({2, 2, 10, 10}, a));
    EXPECT_FALSE(rectInside({2, 2, 11, 10}, a));
    EXPECT_EQ(boundingRect({}, {1, 2, 3, 4}), (IntRect{1, 2, 3, 4}));
    EXPECT_EQ(boundingRect({1, 2, 3, 4}, {3, 3, 3, 9}), (IntRect{1, 2, 3, 4}));
    EXPECT_EQ(boundingRect({1, 2, 3, 4}, {-5, 6, 0, 8}), (IntRect{-5, 2, 3, 8}));
    EXPECT_EQ(translatedRect({1, 2, 3, 4}, 10, -2), (IntRect{11, 0, 13, 2}));
}

} // namespace
