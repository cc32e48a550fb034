/*
 * Allocates heap blocks aligned to a power of two by over-allocating with malloc and writing a
 * small header just below the aligned start. The header holds the malloc pointer and the size, and
 * for tagged blocks also the alignment. A resize either keeps the block in place, or allocates a
 * new one, copies into it and frees the old one through the stored base pointer.
 */
#include "core/aligned_block.h"

#include "core/errors.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace norix {

namespace {

// The header is the words just below the usable start; slack covers them plus alignment.
template <size_t HeaderWords>
struct BlockLayout {
    static constexpr size_t slack = HeaderWords * sizeof(size_t) - 1;

    static size_t* header(void* block) { return static_cast<size_t*>(block) - HeaderWords; }
    static void* base(void* block) { return reinterpret_cast<void*>(static_cast<size_t*>(block)[-1]); }
    static size_t storedSize(void* block) { return static_cast<size_t*>(block)[-2]; }

    static void* allocate(size_t size, size_t alignment)
    {
        size_t request = size + alignment + slack;
        void* raw = checkedMalloc(request);
        // Stepping past alignment plus slack and then rounding down keeps the header words at or
        // above raw, and keeps start + size within the request. For example, raw 0x1008 with
        // alignment 16 and slack 15 gives 0x1027, rounded down to 0x1020, with the header at
        // 0x1010 and 0x1018.
        uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + alignment + slack) & ~(uintptr_t(alignment) - 1);
        void* block = reinterpret_cast<void*>(start);
        size_t* words = static_cast<size_t*>(block);
        words[-1] = reinterpret_cast<size_t>(raw);
        words[-2] = size;
        if constexpr (HeaderWords == 3)
            words[-3] = alignment;
        return block;
    }

    static void* resize(void* block, size_t size, size_t alignment)
    {
        if (!block)
            return allocate(size, alignment);
        size_t request = size + alignment + slack;
        size_t oldSize = storedSize(block);
        size_t oldRequest = oldSize + alignment + slack;
        // Old size 1000 with alignment 16 (slack 15) gives an old request of 1031. Size 400
        // (request 431) keeps the block; size 200 (request 231, four times that is 924) moves it.
        if (request <= oldRequest && oldRequest < 4 * request)
            return block; // the stored size keeps describing what the block can hold
        void* moved = allocate(size, alignment);
        std::memcpy(moved, block, oldSize < size ? oldSize : size);
        std::free(base(block));
        return moved;
    }
};

using PlainLayout = BlockLayout<2>;  // slack 15 on 64-bit
using TaggedLayout = BlockLayout<3>; // slack 23 on 64-bit

} // namespace

void* resizeAlignedBlock(void* block, size_t size, size_t alignment)
{
    if (alignment <= 1)
        return checkedRealloc(block, size);
    return PlainLayout::resize(block, size, alignment);
}

void freeAlignedBlock(void* block, size_t alignment)
{
    if (!block)
        return;
    std::free(alignment <= 1 ? block : PlainLayout::base(block));
}

void* resizeTaggedAlignedBlock(void* block, size_t size, size_t alignment)
{
    // Tagged blocks always get at least alignment 2, so they always go through the header layout.
    return TaggedLayout::resize(block, size, alignment < 2 ? 2 : alignment);
}

void freeTaggedAlignedBlock(void* block)
{
    if (block)
        std::free(TaggedLayout::base(block));
}

} // namespace norix
