#pragma once
// Heap blocks whose usable start is a multiple of a power-of-two alignment.
//
// Layout (alignment > 1): [... | requested size | base pointer | usable start ...]
//   The word just before the start holds the pointer malloc returned, the word before it the size
//   requested when the block was (re)allocated. Tagged blocks also keep the alignment one word
//   earlier: [alignment | size | base | start ...]. Both kinds are freed through the word before the start.
// Alignment 1 is a plain malloc block without header.
//
// Reuse rule: a resize keeps the block when the new request fits the old one and is at least a
// quarter of it, so buffers that shrink and regrow with the block size don't reallocate.
#include <cstddef>

namespace norix {

// Allocates (block null), keeps or moves the block; returns the usable start. Raises OutOfMemoryError.
// Moving copies min(stored size, size) bytes. Always resize with the alignment the block was made with.
void* resizeAlignedBlock(void* block, size_t size, size_t alignment);
void freeAlignedBlock(void* block, size_t alignment);

void* resizeTaggedAlignedBlock(void* block, size_t size, size_t alignment);
void freeTaggedAlignedBlock(void* block);

} // namespace norix
