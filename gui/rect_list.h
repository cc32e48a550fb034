#pragma once
// Rectangle lists: the operations that invalid-area tracking, the frame pipeline and input routing
// share on IntRect (half-open, see graphics/image.h), and the two list algorithms.
//
// removeOverlaps(output, work)
//   1. Take the work list's rectangles in order (index i, while below its current count); skip
//      empty ones.
//   2. Compare A = work[i] with every later rectangle B:
//      - no intersection: next B;
//      - B inside A: B is removed (the last rectangle moves into its place), the same position is
//        compared again;
//      - otherwise stop: A is dropped; unless A lies inside B, its pieces outside the intersection
//        (top, left, right, bottom; non-empty ones only) are appended to the work list.
//   3. An A that survived every comparison is appended to the output.
//   Output: non-empty, pairwise disjoint rectangles covering exactly the input's pixels. Of two
//   equal rectangles the earlier stays; a partly overlapped earlier one is cut, the later stays whole.
//
// cutIntoTiles(output, areas, tw, th)
//   Appends, for every area in order, its tiles row by row and left to right; the last column and
//   row are narrower or lower when the area is not a multiple of the tile size.
//
// Both reuse the lists' storage, so steady use allocates nothing. Growing raises OutOfMemoryError.
// Threads: plain functions on the caller's lists; no locking.
#include "core/grow_array.h"
#include "graphics/image.h"

#include <cstddef>
#include <cstdint>

namespace norix {

using RectList = GrowArray<IntRect>;

// a lies inside b (an empty a at b's edge counts as inside).
inline bool rectInside(const IntRect& a, const IntRect& b)
{
    return a.minX >= b.minX && a.minY >= b.minY && a.maxX <= b.maxX && a.maxY <= b.maxY;
}

// The common part of a and b: b itself when b is empty; an empty rectangle when they don't overlap.
inline IntRect intersectRects(const IntRect& a, const IntRect& b)
{
    return b.empty() ? b : a.intersected(b);
}

inline IntRect translatedRect(const IntRect& r, int32_t dx, int32_t dy)
{
    return {r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
}

// The smallest rectangle holding both; an empty one gives the other unchanged.
inline IntRect boundingRect(const IntRect& a, const IntRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// Removes list[index] by moving the last rectangle into its place (the order is not kept).
inline void removeRectAt(RectList& list, size_t index)
{
    list[index] = list[list.size() - 1];
    list.resize(list.size() - 1);
}

// Makes room for `extra` more rectangles without changing the list, so the appends that follow
// can't fail half-way. Raises OutOfMemoryError with the list untouched.
inline void reserveSpare(RectList& list, size_t extra)
{
    const size_t count = list.size();
    if (list.capacity() < count + extra) {
        list.resize(count + extra);
        list.resize(count);
    }
}

// Appends the parts of `outer` outside `inner` (which lies inside it), in the order top, left,
// right, bottom, skipping empty ones. At most four rectangles.
void appendPiecesOutside(RectList& list, const IntRect& outer, const IntRect& inner);

// Appends to output the disjoint cover of work's rectangles; work is reorganised (same union).
void removeOverlaps(RectList& output, RectList& work);

// Appends the tiles of every area to output; at most tileWidth x tileHeight each.
void cutIntoTiles(RectList& output, const RectList& areas, int32_t tileWidth, int32_t tileHeight);

} // namespace norix
