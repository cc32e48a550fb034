#pragma once
// CoverageRasterizer: exact-area polygon coverage, one pixel row at a time.
//
// 1. Points are 24.8 fixed point (pixels x 256). lineTo stores the edge from the current point,
//    oriented top to bottom, in the bucket of its top row; horizontal edges store nothing.
// 2. Edges keep their own step and slope whatever the clip box: rows above the box are skipped by
//    stepping x exactly as rendering does, rows below are dropped, and in each row the area an edge
//    leaves left of the box goes to the box's first column (what it leaves from the right side on,
//    to that side's column). Every pixel inside the box thus gets the coverage it gets with any
//    other box containing it, so a partial redraw matches the same region of a full draw.
// 3. render walks the rows of the path's extent. Each active edge writes, into one accumulator row,
//    the differences of the signed area it leaves to its right (a full pixel of one winding is
//    32768 = 256 sub-rows x 128); the prefix sum over the row is then each pixel's winding-weighted
//    coverage, and 0 to the right of every closed path.
// 4. Each finished row goes to a SpanBlitter together with one bit per 4-pixel cell that edges
//    wrote into; the blitter turns the sums into alpha (non-zero winding, saturated) and clears the
//    entries it reads (contract in coverage_walk.h).
//
// Storage (accumulators, buckets, edge blocks of 100) only grows; after the first paths
// of a given size, begin/lineTo/render allocate nothing.
//
// Ownership: owned by value by one PathCanvas. Threads: one thread at a time; no shared state.
#include "core/grow_array.h"

#include <cstdint>

namespace norix {

// [drawing thread] Receives one finished row. coverage holds per-column differences; touchedCells
// one bit per 4-pixel cell (bit c & 63 of word c >> 6). spanStart and spanEnd are multiples of 4.
struct SpanBlitter {
    using Function = void (*)(void* context, int32_t* coverage, const uint64_t* touchedCells,
                              int32_t spanStart, int32_t spanEnd, int32_t y);
    Function function = nullptr;
    void* context = nullptr;
};

// One stored edge, always running downwards.
struct RasterEdge {
    int64_t x;      // 24.40 x at yTop
    int64_t xStep;  // change of x per 1/256 pixel of descent
    int64_t slope;  // dy x 2^30 / max(|dx|, 1); the sign is the winding direction
    int32_t yTop;   // 24.8, advanced row by row while rendering
    int32_t yBottom; // 24.8
    RasterEdge* next;
};

class CoverageRasterizer {
public:
    // Largest coordinate magnitude (24.8) that lineTo accepts unchanged; callers limit to this.
    static constexpr int32_t kCoordinateLimit = 1 << 29;

    CoverageRasterizer() = default;
    ~CoverageRasterizer() { release(); }
    CoverageRasterizer(const CoverageRasterizer&) = delete;
    CoverageRasterizer& operator=(const CoverageRasterizer&) = delete;

    // Prepares for a new path clipped to the pixel box [minX, maxX) x [minY, maxY) (limited to
    // non-negative pixels up to kCoordinateLimit / 256; an inverted box counts as empty); forgets
    // any previous path. Raises OutOfMemoryError when the arrays cannot grow.
    void begin(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);

    // Starts a subpath at a 24.8 point: start and current point become (x, y).
    void startSubpath(int32_t x, int32_t y);
    // Adds the edge from the current point to the 24.8 point (x, y); it becomes the current point.
    // Before the first begin only the current point moves.
    void lineTo(int32_t x, int32_t y);
    // Adds the closing edge back to the subpath start when the current point is elsewhere.
    void closeSubpath();

    // Scans every row the edges touch and hands each to the blitter; consumes the edges.
    void render(const SpanBlitter& blitter);

    // Frees all storage; begin may follow and reallocates.
    void release();

    int32_t startX() const { return startX_; }
    int32_t startY() const { return startY_; }
    int32_t currentX() const { return currentX_; }
    int32_t currentY() const { return currentY_; }

private:
    struct EdgeBlock;

    void rewindPool();
    RasterEdge* takeEdgeSlot();
    void storeEdge(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t direction);
    bool accumulateOneColumn(const RasterEdge& edge, int32_t yEnd, uint64_t* touched);
    void accumulateEdgeRow(RasterEdge& edge, int32_t yEnd, uint64_t* touched);

    EdgeBlock* firstEdgeBlock_ = nullptr;
    EdgeBlock* currentEdgeBlock_ = nullptr;
    uint32_t edgesInBlock_ = ~0u;
    GrowArray<RasterEdge*> rowBuckets_;
    GrowArray<int32_t> coverage_;
    GrowArray<uint64_t> touchedCells_;
    int32_t clipMinX_ = 0, clipMinY_ = 0, clipMaxX_ = 0, clipMaxY_ = 0;
    int32_t extentMinY_ = 0, extentMaxY_ = 0;
    int32_t startX_ = 0, startY_ = 0;
    int32_t currentX_ = 0, currentY_ = 0;
    bool ready_ = false; // begin has sized the arrays since the last release
};

} // namespace norix
