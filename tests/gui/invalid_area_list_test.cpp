#include "gui/invalid_area_list.h"

#include "tests/gui/fake_editor.h"
#include "tests/gui/rect_oracle.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/lock_trap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace norix;
using guitest::CoverMap;
using guitest::drain;

struct AddCase {
    const char* what;
    std::vector<IntRect> added;
    std::vector<IntRect> expected; // in list order
};

TEST(InvalidAreaList, AddingExamples)
{
    const AddCase cases[] = {
        {"newest whole, older cut around it",
         {{0, 0, 10, 10}, {5, 5, 15, 15}},
         {{0, 0, 10, 5}, {0, 5, 5, 10}, {5, 5, 15, 15}}},
        {"inside an existing one changes nothing", {{0, 0, 10, 10}, {2, 2, 5, 5}}, {{0, 0, 10, 10}}},
        {"containing several keeps only the new one",
         {{0, 0, 2, 2}, {5, 5, 6, 6}, {8, 0, 9, 1}, {0, 0, 10, 10}},
         {{0, 0, 10, 10}}},
        {"the same twice is one", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"empty adds nothing", {{3, 3, 3, 9}, {1, 1, 2, 2}, {4, 0, 9, 0}}, {{1, 1, 2, 2}}},
        {"disjoint ones stay in order", {{0, 0, 1, 1}, {5, 5, 6, 6}}, {{0, 0, 1, 1}, {5, 5, 6, 6}}},
    };
    for (const AddCase& c : cases) {
        InvalidAreaList list;
        for (const IntRect& r : c.added)
            list.addArea(r);
        EXPECT_EQ(drain(list), c.expected) << c.what;
        EXPECT_TRUE(drain(list).empty()) << "draining empties the list: " << c.what;
    }
}

// Against a bitmap of every pixel ever added: the union is kept, the rectangles are disjoint and
// non-empty, and the newest rectangle is in the list whole.
TEST(InvalidAreaList, RandomAddsMatchAPixelOracle)
{
    std::mt19937 rng(20261214);
    for (int round = 0; round < 150; ++round) {
        InvalidAreaList list;
        std::vector<IntRect> added;
        const int count = 1 + int(rng() % 20);
        for (int i = 0; i < count; ++i) {
            const IntRect r = guitest::randomRect(rng, 40);
            added.push_back(r);
            list.addArea(r);
        }
        const std::vector<IntRect> held = drain(list);
        const CoverMap cover = CoverMap::of(40, held);
        ASSERT_TRUE(cover.sameUnion(CoverMap::of(40, added))) << "round " << round;
        ASSERT_TRUE(cover.noPixelTwice()) << "round " << round;
        for (const IntRect& r : held)
            ASSERT_FALSE(r.empty());
        IntRect newest{};
        for (const IntRect& r : added)
            if (!r.empty())
                newest = r;
        if (!newest.empty()) {
            bool whole = false;
            for (const IntRect& r : held)
                whole = whole || rectInside(newest, r);
            ASSERT_TRUE(whole) << "round " << round;
        }
    }
}

// Listener threads add while the window thread drains; nothing is lost (TSan checks the hand-over).
TEST(InvalidAreaList, ThreadsAddWhileOneDrains)
{
    InvalidAreaList list;
    constexpr int adders = 3;
    constexpr int addsEach = 2000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < adders; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < addsEach; ++i) {
                const int32_t x = (i % 50) * 2, y = t * 10;
                list.addArea({x, y, x + 3, y + 4}); // overlaps its neighbour: exercises the cutting
            }
            finished.fetch_add(1);
        });
    std::vector<IntRect> drained;
    RectList batch;
    while (finished.load() < adders) {
        batch.clear();
        list.drainInto(batch);
        drained.insert(drained.end(), batch.begin(), batch.end());
    }
    for (std::thread& t : threads)
        t.join();
    batch.clear();
    list.drainInto(batch);
    drained.insert(drained.end(), batch.begin(), batch.end());

    CoverMap expected(120);
    for (int t = 0; t < adders; ++t)
        expected.add({0, t * 10, 101, t * 10 + 4});
    // Adds that found the other threads' queue full come out in a box around them.
    const CoverMap held = CoverMap::of(120, drained);
    EXPECT_TRUE(held.covers(expected));
    EXPECT_TRUE(CoverMap::of(120, std::vector<IntRect>{{0, 0, 101, 24}}).covers(held));
}

// Out of memory in the middle of adding: no exception reaches the caller, the lock is released,
// and the area is still handed out by the next drain.
TEST(InvalidAreaList, OutOfMemoryWhileAddingLosesNothingAndFreesTheLock)
{
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "malloc is not interposed in this build";
    InvalidAreaList list;
    list.addArea({0, 0, 10, 10}); // capacity 2
    list.addArea({20, 0, 30, 10});
    {
        testkit::AllocationFailure failing;
        list.addArea({5, 5, 25, 15}); // cuts both: needs room for more pieces than fit
    }
    list.addArea({40, 40, 41, 41});
    std::vector<IntRect> held;
    std::thread other([&] { held = drain(list); }); // would hang on a leaked lock
    other.join();
    std::vector<IntRect> added = {{0, 0, 10, 10}, {20, 0, 30, 10}, {5, 5, 25, 15}, {40, 40, 41, 41}};
    EXPECT_TRUE(CoverMap::of(64, held).sameUnion(CoverMap::of(64, added)));
    EXPECT_FALSE(CoverMap::of(64, held).noPixelTwice()) << "the failure path ran: its box overlaps the list";
    EXPECT_TRUE(drain(list).empty());
}

// Other threads than the window thread (the audio thread, during automation or a preset switch)
// neither lock nor allocate: their areas come out of the next drain, in order, those beyond the
// queue's capacity as one box around them.
TEST(InvalidAreaList, OtherThreadsAddWithoutLockOrAllocationAndTheNextDrainHasItAll)
{
    InvalidAreaList list; // made on this thread, the window thread until another one drains
    list.addArea({0, 100, 5, 105});
    std::vector<IntRect> posted;
    for (int32_t i = 0; i < 100; ++i)
        posted.push_back({i * 3, (i % 7) * 5, i * 3 + 2, (i % 7) * 5 + 4}); // disjoint
    std::thread audio([&] {
        const testkit::AllocationTrap allocations;
        const testkit::LockTrap locks;
        for (const IntRect& r : posted)
            list.addArea(r);
    });
    audio.join();
    std::vector<IntRect> expected = {{0, 100, 5, 105}};
    const size_t fit = PostedAreas::capacity;
    expected.insert(expected.end(), posted.begin(), posted.begin() + fit);
    expected.push_back({posted[fit].minX, 0, posted.back().maxX, 34});
    EXPECT_EQ(drain(list), expected);
    EXPECT_TRUE(drain(list).empty());

    // The queue is free again, and the thread that drains is the window thread.
    std::thread window([&] {
        list.addArea({1, 1, 2, 2});
        EXPECT_EQ(drain(list), (std::vector<IntRect>{{1, 1, 2, 2}}));
        list.addArea({2, 2, 3, 3});
    });
    window.join();
    list.addArea({3, 3, 4, 4});
    std::thread next([&] { EXPECT_EQ(drain(list), (std::vector<IntRect>{{2, 2, 3, 3}, {3, 3, 4, 4}})); });
    next.join();
}

TEST(InvalidAreaList, FailedDrainKeepsTheAreas)
{
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "malloc is not interposed in this build";
    InvalidAreaList list;
    list.addArea({1, 2, 3, 4});
    RectList out;
    {
        testkit::AllocationFailure failing;
        EXPECT_THROW(list.drainInto(out), OutOfMemoryError);
    }
    EXPECT_EQ(drain(list), (std::vector<IntRect>{{1, 2, 3, 4}}));
}

} // namespace
