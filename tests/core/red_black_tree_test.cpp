/*
 * Tests a red-black tree of unique values, the ordered Map built on it, and the ordering of glyph
 * cache keys. The tree keeps a sentinel node as the root's parent and a first-node pointer for
 * begin, and expectValid checks those links together with the colour and black-height rules after
 * inserts and removals in several orders. The Map tests cover lazy creation of its tree,
 * replacement of a present key's value, unsigned key order, and a glyph cache map keyed by
 * GlyphKey.
 */
#include "core/glyph_key.h"
#include "core/map.h"
#include "core/red_black_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace norix;

namespace {

using IntTree = RedBlackTree<int>;
using Node = IntTree::Node;
using Color = IntTree::Color;

// Black height of the subtree, or -1 when an invariant breaks below node.
int checkSubtree(const Node* node, const Node* parent)
{
    // An empty subtree counts as one black leaf, so a lone black node has black height 2.
    if (!node)
        return 1;
    // Every child must point back at its parent; the root's expected parent is the sentinel, as
    // expectValid passes it.
    if (node->parent != parent)
        return -1;
    if (node->color == Color::red &&
        ((node->left && node->left->color == Color::red) || (node->right && node->right->color == Color::red)))
        return -1;
    // Strict less-than on both sides, so a value equal to its parent's fails just as a misordered
    // one does.
    if ((node->left && !(node->left->payload < node->payload)) ||
        (node->right && !(node->payload < node->right->payload)))
        return -1;
    int left = checkSubtree(node->left, node);
    int right = checkSubtree(node->right, node);
    // Both sides need the same black height; a -1 from either side fails this test and carries the
    // failure up to the root.
    if (left < 0 || left != right)
        return -1;
    // Red nodes add nothing, so the result counts the black nodes on each path plus the leaf.
    return left + (node->color == Color::black ? 1 : 0);
}

// Black root, no red node with a red child, equal black heights, parent links, order, begin,
// length, and an ascending in-order walk that ends at the sentinel.
void expectValid(const IntTree& tree)
{
    const Node* root = tree.root();
    if (root) {
        EXPECT_EQ(root->color, Color::black);
    }
    EXPECT_GE(checkSubtree(root, tree.sentinel()), 0);
    // The sentinel's right and parent links must stay null whatever the tree holds.
    EXPECT_EQ(tree.sentinel()->right, nullptr);
    EXPECT_EQ(tree.sentinel()->parent, nullptr);
    const Node* leftmost = root;
    while (leftmost && leftmost->left)
        leftmost = leftmost->left;
    // firstNode must be the leftmost node, or the sentinel when the tree is empty.
    EXPECT_EQ(tree.firstNode(), leftmost ? leftmost : tree.sentinel());
    uint64_t count = 0;
    const int* previous = nullptr;
    // The walk must give strictly ascending values and visit exactly size() of them.
    for (const int& value : tree) {
        if (previous) {
            EXPECT_LT(*previous, value);
        }
        previous = &value;
        ++count;
    }
    EXPECT_EQ(count, tree.size());
}

std::vector<int> ascending(int n)
{
    std::vector<int> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(i);
    return keys;
}

std::vector<int> descending(int n)
{
    std::vector<int> keys;
    for (int i = n - 1; i >= 0; --i)
        keys.push_back(i);
    return keys;
}

// 0, 999, 1, 998, ...: both ends at once.
std::vector<int> alternating(int n)
{
    // For odd n the middle value is left out, as the loop runs n / 2 times.
    std::vector<int> keys;
    for (int i = 0; i < n / 2; ++i) {
        keys.push_back(i);
        keys.push_back(n - 1 - i);
    }
    return keys;
}

} // namespace

TEST(RedBlackTree, FirstInsertionBecomesBlackRootAndBegin)
{
    IntTree tree;
    EXPECT_EQ(tree.begin(), tree.end());
    auto result = tree.insert(7);
    EXPECT_TRUE(result.added);
    EXPECT_EQ(tree.root(), result.node);
    EXPECT_EQ(tree.firstNode(), result.node);
    EXPECT_EQ(result.node->color, Color::black);
    EXPECT_EQ(result.node->parent, tree.sentinel());
    EXPECT_EQ(tree.size(), 1u);
}

TEST(RedBlackTree, EqualElementIsNotStoredTwice)
{
    IntTree tree;
    auto first = tree.insert(5);
    tree.insert(3);
    // An equal value reports added as false and hands back the node already holding it, leaving
    // size at 2.
    auto again = tree.insert(5);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.node, first.node);
    EXPECT_EQ(tree.size(), 2u);
    expectValid(tree);
}

TEST(RedBlackTree, NewMinimumMovesBeginNewMaximumDoesNot)
{
    IntTree tree;
    tree.insert(10);
    // 5 is below 10, so begin moves to it; 20 inserted afterwards leaves begin where it is.
    auto minimum = tree.insert(5);
    EXPECT_EQ(tree.firstNode(), minimum.node);
    tree.insert(20);
    EXPECT_EQ(tree.firstNode(), minimum.node);
}

TEST(RedBlackTree, FindsStoredElementsOnly)
{
    IntTree tree;
    EXPECT_EQ(tree.find(1), nullptr);
    for (int key : {4, 8, 15, 16, 23, 42})
        tree.insert(key);
    ASSERT_NE(tree.find(23), nullptr);
    EXPECT_EQ(tree.find(23)->payload, 23);
    EXPECT_EQ(tree.find(24), nullptr);
}

// Each sequence is inserted, then removed in the same order and in reverse, the invariants
// checked after every step.
TEST(RedBlackTree, InvariantsHoldThroughInsertsAndRemovals)
{
    const std::vector<std::vector<int>> sequences = {ascending(1000), descending(1000), alternating(1000)};
    for (const auto& inserts : sequences) {
        for (bool reverseRemoval : {false, true}) {
            IntTree tree;
            for (int key : inserts) {
                ASSERT_TRUE(tree.insert(key).added);
                // Validation runs on keys divisible by 97, eleven of the 1000, besides once after
                // all inserts.
                if (key % 97 == 0)
                    expectValid(tree);
            }
            expectValid(tree);
            ASSERT_EQ(tree.size(), 1000u);
            for (size_t i = 0; i < inserts.size(); ++i) {
                int key = reverseRemoval ? inserts[inserts.size() - 1 - i] : inserts[i];
                Node* node = tree.find(key);
                ASSERT_NE(node, nullptr);
                // The successor is taken before removal because remove returns the node after the
                // removed one, the sentinel after the largest.
                Node* expectedNext = IntTree::successor(node);
                EXPECT_EQ(tree.remove(node), expectedNext);
                EXPECT_EQ(tree.find(key), nullptr);
                // Every 53rd removal is validated, 19 times over the 1000 steps.
                if (i % 53 == 0)
                    expectValid(tree);
            }
            expectValid(tree);
            EXPECT_TRUE(tree.empty());
        }
    }
}

TEST(RedBlackTree, RemovalKeepsOtherNodesInPlace)
{
    IntTree tree;
    std::vector<Node*> nodes;
    for (int key : ascending(64))
        nodes.push_back(tree.insert(key).node);
    // The odd keys must keep their original node addresses, so a removal may not move a payload
    // from one node into another.
    for (int key = 0; key < 64; key += 2)
        tree.remove(nodes[key]); // inner nodes with two children among them
    expectValid(tree);
    for (int key = 1; key < 64; key += 2) {
        EXPECT_EQ(tree.find(key), nodes[key]);
        EXPECT_EQ(nodes[key]->payload, key);
    }
    // 63 is the largest remaining key, so removing it returns the sentinel.
    EXPECT_EQ(tree.remove(nodes[63]), tree.sentinel());
}

TEST(RedBlackTree, ClearEmptiesAndTheTreeStaysUsable)
{
    IntTree tree;
    tree.clear();
    EXPECT_TRUE(tree.empty());
    for (int key : alternating(100))
        tree.insert(key);
    tree.clear();
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_EQ(tree.root(), nullptr);
    // After clear, begin is back at the sentinel and a new insert still yields a valid tree.
    EXPECT_EQ(tree.firstNode(), tree.sentinel());
    tree.insert(3);
    expectValid(tree);
}

TEST(RedBlackTree, SetsOfSignedIntsAndOfAddresses)
{
    RedBlackTree<int32_t> ints;
    ints.insert(0);
    ints.insert(-1);
    // -1 comes first, so a plain int32_t tree compares signed, unlike the Map with
    // UnsignedOrderLess below.
    EXPECT_EQ(*ints.begin(), -1);

    int objects[3];
    RedBlackTree<int*> addresses;
    addresses.insert(&objects[2]);
    addresses.insert(&objects[0]);
    addresses.insert(&objects[1]);
    EXPECT_FALSE(addresses.insert(&objects[1]).added);
    // Addresses inserted out of order come back in array order, since elements of one array
    // compare by position.
    std::vector<int*> order(addresses.begin(), addresses.end());
    EXPECT_EQ(order, (std::vector<int*>{&objects[0], &objects[1], &objects[2]}));
}

TEST(Map, FindBeforeFirstInsertionCreatesNothing)
{
    Map<int32_t, const void*> map;
    EXPECT_EQ(map.find(1), nullptr);
    // A find on a fresh map leaves it without a tree.
    EXPECT_FALSE(map.hasTree());
    EXPECT_EQ(map.begin(), map.end());
}

TEST(Map, InsertOrAssignReplacesTheValueOfAPresentKey)
{
    Map<int32_t, int> map;
    map.insertOrAssign(4, 40);
    map.insertOrAssign(2, 20);
    // The second insertOrAssign on key 4 replaces 40 with 41 and adds no entry.
    map.insertOrAssign(4, 41);
    EXPECT_EQ(map.size(), 2u);
    ASSERT_NE(map.find(4), nullptr);
    EXPECT_EQ(*map.find(4), 41);
    EXPECT_EQ(*map.find(2), 20);
    EXPECT_EQ(map.find(3), nullptr);
}

// Identifier keys: -1 is 0xFFFFFFFF and sorts after the largest positive key.
TEST(Map, IntMapOrdersKeysAsUnsigned)
{
    Map<int32_t, const void*, UnsignedOrderLess> map;
    map.insertOrAssign(-1, nullptr);
    map.insertOrAssign(std::numeric_limits<int32_t>::max(), nullptr);
    map.insertOrAssign(0, nullptr);
    std::vector<int32_t> keys;
    for (const auto& entry : map)
        keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<int32_t>{0, std::numeric_limits<int32_t>::max(), -1}));
}

TEST(GlyphKey, OrdersByScaleThenVerticalShiftThenCodePointThenHorizontalShift)
{
    GlyphKeyLess less;
    const float nan = std::nanf("");
    struct Case {
        GlyphKey a, b;
        bool aFirst, bFirst;
    };
    // Each case checks both directions: aFirst is less(a, b) and bFirst is less(b, a), so both
    // false means equal.
    const Case cases[] = {
        {{200, 1.0f, 0.9f, 0.9f}, {100, 2.0f, 0.0f, 0.0f}, true, false},   // scale decides first
        {{200, 1.0f, 0.9f, 0.1f}, {100, 1.0f, 0.0f, 0.5f}, true, false},   // then the vertical shift
        {{100, 1.0f, 0.9f, 0.5f}, {200, 1.0f, 0.0f, 0.5f}, true, false},   // then the code point
        {{0xFFFFFFFFu, 1.0f, 0, 0}, {1, 1.0f, 0, 0}, false, true},         // compared unsigned
        {{100, 1.0f, 0.25f, 0.5f}, {100, 1.0f, 0.75f, 0.5f}, true, false}, // the horizontal shift last
        {{100, 1.0f, 0.5f, 0.5f}, {100, 1.0f, 0.5f, 0.5f}, false, false},  // equal
        {{100, nan, 0.5f, 0.5f}, {200, 1.0f, 0.5f, 0.5f}, true, false},    // NaN counts as equal
    };
    // In the NaN case the scale, the second field, is neither less nor greater, so the comparison
    // falls through to the equal vertical shift and then the code point, 100 before 200.
    for (const Case& c : cases) {
        EXPECT_EQ(less(c.a, c.b), c.aFirst) << c.a.codePoint << " vs " << c.b.codePoint;
        EXPECT_EQ(less(c.b, c.a), c.bFirst) << c.b.codePoint << " vs " << c.a.codePoint;
    }
}

TEST(GlyphKey, GlyphCacheMapFindsEachKeyAndIteratesForRelease)
{
    Map<GlyphKey, uint8_t*, GlyphKeyLess> cache;
    std::vector<uint8_t> bitmaps(8);
    // Four characters times two horizontal shifts give eight distinct keys, each pointing at its
    // own byte: 'c' is c = 2, and shift 1 maps it to bitmaps[5].
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t shift = 0; shift < 2; ++shift)
            cache.insertOrAssign({'a' + c, 0.5f, shift * 0.5f, 0.0f}, &bitmaps[c * 2 + shift]);
    EXPECT_EQ(cache.size(), 8u);
    ASSERT_NE(cache.find({'c', 0.5f, 0.5f, 0.0f}), nullptr);
    EXPECT_EQ(*cache.find({'c', 0.5f, 0.5f, 0.0f}), &bitmaps[5]);
    // The same code point and shifts with scale 0.25 form a different key, so nothing is found.
    EXPECT_EQ(cache.find({'c', 0.25f, 0.5f, 0.0f}), nullptr);
    size_t released = 0;
    // Walking the map must visit all eight entries, as a release pass over the cached bitmaps
    // would.
    for (const auto& entry : cache)
        released += entry.value != nullptr;
    EXPECT_EQ(released, 8u);
}
