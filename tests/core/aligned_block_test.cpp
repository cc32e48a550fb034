/*
 * Tests aligned heap blocks and the GrowArray built on them. resizeAlignedBlock returns a start
 * aligned to the requested power of two, keeps a block in place when the new size falls in its
 * reuse window, and preserves the leading bytes when the block moves. The tagged variant is freed
 * without giving the alignment. GrowArray grows to twice the needed count, keeps capacity on
 * shrink and clear, and frees only on release.
 */
#include "core/aligned_block.h"
#include "core/grow_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace norix;

TEST(AlignedBlock, StartIsAlignedForEveryAlignment)
{
    // Filling all 100 bytes would expose a block shorter than requested.
    for (size_t alignment : {2u, 4u, 8u, 16u, 32u, 64u, 128u}) {
        void* block = resizeAlignedBlock(nullptr, 100, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
        std::memset(block, 0xAB, 100);
        freeAlignedBlock(block, alignment);

        void* tagged = resizeTaggedAlignedBlock(nullptr, 100, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tagged) % alignment, 0u) << alignment;
        std::memset(tagged, 0xCD, 100);
        freeTaggedAlignedBlock(tagged);
    }
}

// A 1000-byte block aligned to 16 (old request 1031) is reused for 227..1000 bytes: a new request
// of 227 + 31 = 258 still has 4 x 258 > 1031. Anything smaller or larger moves.
TEST(AlignedBlock, ReuseBoundary)
{
    if (sizeof(size_t) != 8)
        GTEST_SKIP() << "the boundary figures are those of a 64-bit header";
    struct Case {
        size_t newSize;
        bool stays;
    };
    // 226 + 31 = 257 and 4 × 257 = 1028 is not above 1031, so 226 moves; above 1000 the block is
    // too small and must move.
    const Case cases[] = {{227, true}, {500, true}, {999, true}, {1000, true},
                          {226, false}, {100, false}, {1001, false}, {4000, false}};
    for (const Case& c : cases) {
        void* block = resizeAlignedBlock(nullptr, 1000, 16);
        std::memset(block, 0x5A, 1000);
        void* resized = resizeAlignedBlock(block, c.newSize, 16);
        EXPECT_EQ(resized == block, c.stays) << c.newSize;
        // Bytes up to the smaller of old and new size must survive, whether the block stays or
        // moves.
        size_t kept = c.newSize < 1000 ? c.newSize : 1000;
        auto* bytes = static_cast<const uint8_t*>(resized);
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(bytes[i], 0x5A) << "byte " << i << " lost when resizing to " << c.newSize;
        freeAlignedBlock(resized, 16);
    }
}

TEST(AlignedBlock, ReusedBlockKeepsDescribingItsCapacity)
{
    // Shrink within the reuse window, then grow back: the stored size was not lowered, so the
    // block still holds 1000 bytes and stays.
    void* block = resizeAlignedBlock(nullptr, 1000, 16);
    void* shrunk = resizeAlignedBlock(block, 300, 16);
    ASSERT_EQ(shrunk, block);
    EXPECT_EQ(resizeAlignedBlock(shrunk, 1000, 16), block);
    freeAlignedBlock(block, 16);
}

TEST(AlignedBlock, AlignmentOneIsAPlainHeapBlock)
{
    void* block = resizeAlignedBlock(nullptr, 10, 1);
    std::memcpy(block, "abcdefghij", 10);
    // Growing from 10 to 20000 bytes keeps the first ten.
    block = resizeAlignedBlock(block, 20000, 1);
    EXPECT_EQ(std::memcmp(block, "abcdefghij", 10), 0);
    freeAlignedBlock(block, 1);
}

TEST(GrowArray, PushGrowsToTwiceTheNeededCount)
{
    // The argument is the alignment, checked on data() below.
    GrowArray<int> array(16);
    // One element needed gives capacity 2; the third push needs 3 and gets 6.
    array.push(1);
    EXPECT_EQ(array.capacity(), 2u);
    array.push(2);
    EXPECT_EQ(array.capacity(), 2u);
    array.push(3);
    EXPECT_EQ(array.capacity(), 6u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.data()) % 16, 0u);
    EXPECT_EQ(array[0] + array[1] + array[2], 6);
}

TEST(GrowArray, PushOfItsOwnElementSurvivesTheMove)
{
    GrowArray<int> array;
    array.push(7);
    array.push(8);
    // push must copy its argument before releasing the old storage, or it would read freed memory.
    array.push(array[0]); // the storage moves while the argument points into it
    EXPECT_EQ(array[2], 7);
}

TEST(GrowArray, ResizeClearAndRelease)
{
    GrowArray<double> array(32);
    // resize(5) gives capacity 2·5 = 10, which shrinking and clear keep.
    array.resize(5);
    EXPECT_EQ(array.size(), 5u);
    EXPECT_EQ(array.capacity(), 10u);
    array.resize(3);
    EXPECT_EQ(array.capacity(), 10u);
    array.clear();
    EXPECT_TRUE(array.empty());
    EXPECT_EQ(array.capacity(), 10u);
    // Only release frees the storage, leaving capacity 0 and null data.
    array.release();
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(GrowArray, MoveTransfersStorage)
{
    GrowArray<int> a;
    a.push(42);
    GrowArray<int> b(std::move(a));
    // The moved-from array is left empty.
    EXPECT_EQ(a.size(), 0u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0], 42);
}
