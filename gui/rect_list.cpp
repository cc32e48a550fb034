/*
 * removeOverlaps walks the work list while survivesLaterRects both shrinks it, by swap-removing
 * rectangles that A covers, and grows it, by appending A's leftover pieces; both loops therefore
 * re-read work.size() on every step.
 */
#include "gui/rect_list.h"

#include <algorithm>

namespace norix {

void appendPiecesOutside(RectList& list, const IntRect& outer, const IntRect& inner)
{
    // Top and bottom span outer's full width, left and right only inner's rows, so the pieces
    // never overlap: outer (0,0,10,10) and inner (2,3,6,8) give (0,0,10,3), (0,3,2,8), (6,3,10,8),
    // (0,8,10,10).
    const IntRect pieces[4] = {
        {outer.minX, outer.minY, outer.maxX, inner.minY}, // top
        {outer.minX, inner.minY, inner.minX, inner.maxY}, // left
        {inner.maxX, inner.minY, outer.maxX, inner.maxY}, // right
        {outer.minX, inner.maxY, outer.maxX, outer.maxY}, // bottom
    };
    for (const IntRect& piece : pieces)
        if (!piece.empty())
            list.push(piece);
}

namespace {

// Compares a with every rectangle after `next`; true when a survives whole.
bool survivesLaterRects(RectList& work, size_t next, const IntRect& a)
{
    for (size_t j = next; j < work.size();) {
        const IntRect b = work[j];
        const IntRect common = intersectRects(a, b);
        if (common.empty()) {
            ++j;
        } else if (rectInside(b, a)) {
            // j stays put: the rectangle moved into slot j is compared next.
            removeRectAt(work, j);
        } else {
            if (!rectInside(a, b))
                appendPiecesOutside(work, a, common);
            return false;
        }
    }
    return true;
}

} // namespace

void removeOverlaps(RectList& output, RectList& work)
{
    for (size_t i = 0; i < work.size();) {
        // i moves past a before the call, so the comparison starts at the rectangle after it.
        const IntRect a = work[i++];
        if (!a.empty() && survivesLaterRects(work, i, a))
            output.push(a);
    }
}

void cutIntoTiles(RectList& output, const RectList& areas, int32_t tileWidth, int32_t tileHeight)
{
    if (tileWidth <= 0 || tileHeight <= 0)
        return;
    for (const IntRect& area : areas) {
        const int32_t w = area.maxX - area.minX;
        const int32_t h = area.maxY - area.minY;
        // Rounded up: a 100-pixel width with 32-pixel tiles gives 4 columns, the last one from 96
        // to 100.
        const int32_t columns = (w + tileWidth - 1) / tileWidth;
        const int32_t rows = (h + tileHeight - 1) / tileHeight;
        // Empty or inverted areas give no tiles.
        if (columns <= 0 || rows <= 0)
            continue;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                output.push({area.minX + c * tileWidth, area.minY + r * tileHeight,
                             area.minX + std::min((c + 1) * tileWidth, w), area.minY + std::min((r + 1) * tileHeight, h)});
    }
}

} // namespace norix
