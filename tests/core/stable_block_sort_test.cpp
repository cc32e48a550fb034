/*
 * Tests the in-place stable sort against std::stable_sort over a grid of sizes, key counts and
 * input shapes, then checks that it leaves short arrays untouched, allocates nothing and orders
 * GUI element pointers by z-order. Each item carries its input position, so any break in stability
 * shows as a mismatch. The comparators passed in return a negative, zero or positive int rather
 * than a bool.
 */
#include "core/stable_block_sort.h"
#include "core/z_order.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace norix;

namespace {

struct Item {
    int key;
    int origin; // input position, to see stability
    bool operator==(const Item&) const = default;
};

int compareKeys(const Item& a, const Item& b)
{
    // Returns -1, 0 or 1 by comparing rather than subtracting, so keys at the int extremes cannot
    // overflow.
    return (a.key > b.key) - (a.key < b.key);
}

enum class Shape { sorted, reversed, random };

// Builds n items with keys in 0 to distinct-1. For the sorted and reversed shapes the keys rise
// evenly: n 10 with distinct 4 gives 0,0,0,1,1,2,2,2,3,3, and reversed it runs the other way. The
// random shape draws from a seeded generator, so each case repeats exactly.
std::vector<Item> makeInput(int n, int distinct, Shape shape, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys[static_cast<size_t>(i)] = shape == Shape::random ? static_cast<int>(rng() % static_cast<uint32_t>(distinct))
                                                               : static_cast<int>(int64_t(i) * distinct / std::max(n, 1));
    if (shape == Shape::reversed)
        std::reverse(keys.begin(), keys.end());
    std::vector<Item> items;
    for (int i = 0; i < n; ++i)
        items.push_back({keys[static_cast<size_t>(i)], i});
    return items;
}

} // namespace

// Any stable sort gives exactly one result, so it must match std::stable_sort element for element.
// The sizes and key counts reach every path: insertion (< 16), the lazy merge (< 4 distinct), the
// unbuffered block merge (too few distinct for a buffer) and the buffered one.
TEST(StableBlockSort, MatchesStdStableSort)
{
    const int sizes[] = {0, 1, 2, 15, 16, 17, 31, 64, 100, 1000, 1024, 4099};
    const int distinctCounts[] = {1, 2, 3, 4, 20, 200, 1 << 30};
    const Shape shapes[] = {Shape::sorted, Shape::reversed, Shape::random};
    uint32_t seed = 1;
    for (int n : sizes)
        for (int distinct : distinctCounts)
            for (Shape shape : shapes) {
                // The key count is capped at the size, so n 15 with 1 << 30 requested gets 15
                // distinct keys; each case uses a fresh seed.
                std::vector<Item> items = makeInput(n, std::min(distinct, std::max(n, 1)), shape, seed++);
                std::vector<Item> expected = items;
                std::stable_sort(expected.begin(), expected.end(),
                                 [](const Item& a, const Item& b) { return a.key < b.key; });
                stableBlockSort(items.data(), n, compareKeys);
                ASSERT_EQ(items, expected) << "n " << n << " distinct " << distinct << " shape " << int(shape);
            }
}

TEST(StableBlockSort, CountsBelowTwoLeaveTheArrayAlone)
{
    std::vector<Item> items = makeInput(20, 20, Shape::reversed, 1);
    const std::vector<Item> original = items;
    int calls = 0;
    auto counting = [&](const Item& a, const Item& b) {
        ++calls;
        return compareKeys(a, b);
    };
    // Negative, zero and one counts must all return before the comparator is called even once.
    for (int count : {-5, 0, 1})
        stableBlockSort(items.data(), count, counting);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(items, original);
}

TEST(StableBlockSort, AllocatesNothing)
{
    std::vector<Item> items = makeInput(5000, 300, Shape::random, 7);
    // The trap is created after makeInput, so only allocations made by the sort itself are
    // counted.
    testkit::AllocationTrap trap;
    stableBlockSort(items.data(), static_cast<int32_t>(items.size()), compareKeys);
    EXPECT_EQ(trap.allocations(), 0u);
}

// The GUI's use: element references in draw order (ascending) and routing order (descending),
// equal z-orders keeping their gathering order.
TEST(StableBlockSort, SortsElementReferencesByZOrder)
{
    struct Element {
        int32_t zOrder;
        int gathered;
    };
    std::vector<Element> elements;
    for (int i = 0; i < 40; ++i)
        elements.push_back({(i * 7) % 5 - 2, i});
    std::vector<Element*> list;
    for (auto& element : elements)
        list.push_back(&element);

    stableBlockSort(list.data(), 40, compareDrawOrder<Element>);
    for (size_t i = 1; i < list.size(); ++i) {
        ASSERT_LE(list[i - 1]->zOrder, list[i]->zOrder);
        if (list[i - 1]->zOrder == list[i]->zOrder) {
            ASSERT_LT(list[i - 1]->gathered, list[i]->gathered);
        }
    }
    // This sort starts from the ascending result; ties keep their gathering order only because the
    // first sort kept it and this one is stable too.
    stableBlockSort(list.data(), 40, compareZOrder<Element>);
    for (size_t i = 1; i < list.size(); ++i) {
        ASSERT_GE(list[i - 1]->zOrder, list[i]->zOrder);
        if (list[i - 1]->zOrder == list[i]->zOrder) {
            ASSERT_LT(list[i - 1]->gathered, list[i]->gathered);
        }
    }
}
