#include "graphics/coverage_rasterizer.h"

#include "core/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace norix {

namespace {

constexpr uint32_t kEdgesPerBlock = 100;

size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

template <typename T>
void sizeAndZero(GrowArray<T>& array, size_t count)
{
    array.resize(count);
    std::memset(array.data(), 0, count * sizeof(T));
}

// Sets the touched bits of the cells first..last.
void markCells(uint64_t* touched, int32_t first, int32_t last)
{
    const uint64_t all = ~uint64_t{0};
    for (int32_t word = first >> 6; word <= last >> 6; ++word) {
        const int32_t from = std::max(first - word * 64, 0), to = std::min(last - word * 64, 63);
        touched[word] |= (all << from) & (all >> (63 - to));
    }
}

} // namespace

struct CoverageRasterizer::EdgeBlock {
    EdgeBlock* next;
    RasterEdge edges[kEdgesPerBlock];
};

void CoverageRasterizer::begin(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY)
{
    // Rows and columns index the arrays directly, and the box must fit 24.8: keep it within
    // [0, kCoordinateLimit / 256] and never inverted.
    constexpr int32_t largest = kCoordinateLimit >> 8;
    minX = std::clamp(minX, 0, largest);
    minY = std::clamp(minY, 0, largest);
    maxX = std::clamp(maxX, minX, largest);
    maxY = std::clamp(maxY, minY, largest);
    clipMinX_ = minX * 256;
    clipMinY_ = minY * 256;
    clipMaxX_ = maxX * 256;
    clipMaxY_ = maxY * 256;
    rewindPool();
    extentMinY_ = clipMaxY_;
    extentMaxY_ = clipMinY_;

    sizeAndZero(coverage_, nextPowerOfTwo(static_cast<size_t>((maxX + 3) | 63)));
    // Room for the cell of column maxX + 1, the last entry an edge on the right side writes.
    touchedCells_.resize(nextPowerOfTwo(static_cast<size_t>(((maxX + 1) >> 8) + 1)));
    sizeAndZero(rowBuckets_, nextPowerOfTwo(static_cast<size_t>(maxY + 1)));
    startX_ = startY_ = currentX_ = currentY_ = 0;
    ready_ = true;
}

void CoverageRasterizer::startSubpath(int32_t x, int32_t y)
{
    startX_ = currentX_ = std::clamp(x, -kCoordinateLimit, kCoordinateLimit);
    startY_ = currentY_ = std::clamp(y, -kCoordinateLimit, kCoordinateLimit);
}

void CoverageRasterizer::closeSubpath()
{
    if (currentX_ != startX_ || currentY_ != startY_)
        lineTo(startX_, startY_);
}

void CoverageRasterizer::lineTo(int32_t x, int32_t y)
{
    x = std::clamp(x, -kCoordinateLimit, kCoordinateLimit);
    y = std::clamp(y, -kCoordinateLimit, kCoordinateLimit);
    const int32_t x0 = currentX_;
    const int32_t y0 = currentY_;
    currentX_ = x;
    currentY_ = y;
    if (y == y0 || !ready_)
        return;

    const int32_t direction = y0 < y ? 1 : -1;
    const int32_t xTop = y0 < y ? x0 : x, yTop = std::min(y0, y);
    const int32_t xBottom = y0 < y ? x : x0, yBottom = std::max(y0, y);
    if (yBottom <= clipMinY_ || yTop >= clipMaxY_)
        return;

    extentMinY_ = std::min(extentMinY_, std::max(yTop, clipMinY_));
    extentMaxY_ = std::max(extentMaxY_, std::min(yBottom, clipMaxY_));
    storeEdge(xTop, yTop, xBottom, yBottom, direction);
}

// Keeps the edge's own slope and step whatever the clip box: the part above the box is skipped
// by advancing x exactly as rendering would step it, so every row inside the box sees the same
// edge position as with any other box.
void CoverageRasterizer::storeEdge(int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                                   int32_t direction)
{
    const double dx = static_cast<double>(xb) - xa;
    const double dy = static_cast<double>(yb) - ya;
    RasterEdge* edge = takeEdgeSlot();
    edge->xStep = static_cast<int64_t>(dx * 4294967296.0 / dy);
    const int64_t slope = static_cast<int64_t>(dy * 1073741824.0 / std::max(std::abs(dx), 1.0));
    edge->slope = direction < 0 ? -slope : slope;
    const int32_t top = std::max(ya, clipMinY_);
    edge->x = static_cast<int64_t>(xa) * (int64_t{1} << 32) + edge->xStep * (top - ya);
    edge->yTop = top;
    edge->yBottom = std::min(yb, clipMaxY_);
    RasterEdge*& bucket = rowBuckets_[static_cast<size_t>(top >> 8)];
    edge->next = bucket;
    bucket = edge;
}

RasterEdge* CoverageRasterizer::takeEdgeSlot()
{
    if (currentEdgeBlock_ && edgesInBlock_ < kEdgesPerBlock)
        return &currentEdgeBlock_->edges[edgesInBlock_++];
    if (currentEdgeBlock_ && currentEdgeBlock_->next) {
        currentEdgeBlock_ = currentEdgeBlock_->next;
    } else {
        auto* block = static_cast<EdgeBlock*>(checkedMalloc(sizeof(EdgeBlock)));
        block->next = nullptr;
        if (currentEdgeBlock_)
            currentEdgeBlock_->next = block;
        else
            firstEdgeBlock_ = block;
        currentEdgeBlock_ = block;
    }
    edgesInBlock_ = 1;
    return &currentEdgeBlock_->edges[0];
}

void CoverageRasterizer::rewindPool()
{
    currentEdgeBlock_ = firstEdgeBlock_;
    edgesInBlock_ = firstEdgeBlock_ ? 0 : ~0u;
}

// The common case, inlined into the row loop: the edge's part of the row lies in one column inside
// the clip box. False (nothing written) otherwise.
inline bool CoverageRasterizer::accumulateOneColumn(const RasterEdge& edge, int32_t yEnd, uint64_t* touched)
{
    const int32_t dy = yEnd - edge.yTop;
    const int64_t xa = edge.x;
    const int64_t xb = xa + edge.xStep * dy;
    const int32_t pa = static_cast<int32_t>(xa >> 40), pb = static_cast<int32_t>(xb >> 40);
    if (pa != pb || pa < (clipMinX_ >> 8) || pa >= (clipMaxX_ >> 8))
        return false;
    const int32_t full = 128 * (edge.slope < 0 ? -dy : dy);
    const int32_t fa = static_cast<int32_t>((xa >> 32) & 255);
    const int32_t fb = static_cast<int32_t>((xb >> 32) & 255);
    int32_t* coverage = coverage_.data();
    const int32_t m = static_cast<int32_t>((int64_t{512 - fa - fb} * (full / 128)) >> 2);
    coverage[pa] += m;
    coverage[pa + 1] += full - m;
    touched[pa >> 8] |= uint64_t{1} << ((pa >> 2) & 63);
    touched[(pa + 1) >> 8] |= uint64_t{1} << (((pa + 1) >> 2) & 63);
    return true;
}

void CoverageRasterizer::render(const SpanBlitter& blitter)
{
    if (!ready_)
        return;
    const int32_t firstRow = extentMinY_ >> 8;
    const int32_t endRow = (extentMaxY_ + 255) >> 8;
    const int32_t leftColumn = clipMinX_ >> 8, rightColumn = clipMaxX_ >> 8;
    const int32_t spanStart = leftColumn & ~3;
    const int32_t spanEnd = (rightColumn + 3) & ~3;
    int32_t* coverage = coverage_.data();
    uint64_t* touched = touchedCells_.data();
    const size_t touchedBytes = touchedCells_.size() * sizeof(uint64_t);
    RasterEdge* active = nullptr;

    for (int32_t row = firstRow; row < endRow; ++row) {
        std::memset(touched, 0, touchedBytes);
        if (RasterEdge* bucket = std::exchange(rowBuckets_[row], nullptr)) {
            RasterEdge* tail = bucket;
            while (tail->next)
                tail = tail->next;
            tail->next = active;
            active = bucket;
        }
        const int32_t rowBottom = row * 256 + 256;
        for (RasterEdge** link = &active; *link;) {
            RasterEdge& edge = **link;
            const int32_t yEnd = std::min(edge.yBottom, rowBottom);
            if (!accumulateOneColumn(edge, yEnd, touched))
                accumulateEdgeRow(edge, yEnd, touched);
            edge.x += edge.xStep * (yEnd - edge.yTop);
            edge.yTop = yEnd;
            if (edge.yBottom <= rowBottom)
                *link = edge.next;
            else
                link = &edge.next;
        }
        blitter.function(blitter.context, coverage, touched, spanStart, spanEnd, row);
        coverage[spanEnd] = 0;
    }

    rewindPool();
}

// Adds one edge's area differences for the part of a row between its yTop and yEnd. Columns left
// of the clip box are summed into its first column and columns from its right side on into that
// side's column, so the prefix sums inside the box are those of the unclipped edge. For the edges
// accumulateOneColumn declined.
void CoverageRasterizer::accumulateEdgeRow(RasterEdge& edge, int32_t yEnd, uint64_t* touched)
{
    int32_t* coverage = coverage_.data();
    const int64_t slope = edge.slope;
    const int32_t dy = yEnd - edge.yTop;
    const int32_t full = 128 * (slope < 0 ? -dy : dy);
    const int64_t xa = edge.x;
    const int64_t xb = xa + edge.xStep * dy;
    const int32_t pa = static_cast<int32_t>(xa >> 40), pb = static_cast<int32_t>(xb >> 40);
    const int32_t fa = static_cast<int32_t>((xa >> 32) & 255);
    const int32_t fb = static_cast<int32_t>((xb >> 32) & 255);
    const int32_t clipLeft = clipMinX_ >> 8, clipRight = clipMaxX_ >> 8;
    const int32_t left = std::min(pa, pb), right = std::max(pa, pb);
    if (right < clipLeft || left >= clipRight) { // wholly outside one side: one entry takes it all
        const int32_t side = right < clipLeft ? clipLeft : clipRight;
        coverage[side] += full;
        touched[side >> 8] |= uint64_t{1} << ((side >> 2) & 63);
        return;
    }
    // The first column written has nothing of this edge before it, the last takes the rest.
    const int32_t lo = std::clamp(left, clipLeft, clipRight);
    const int32_t hi = std::clamp(right + 1, clipLeft, clipRight);
    int32_t previous = 0;
    int32_t column = lo;
    if (pa == pb) {
        if (column == left && column < hi) {
            previous = static_cast<int32_t>((int64_t{512 - fa - fb} * (full / 128)) >> 2);
            coverage[column++] += previous;
        }
    } else {
        const int32_t fLeft = pa < pb ? fa : fb, fRight = pa < pb ? fb : fa;
        if (column == left && column < hi) {
            previous = static_cast<int32_t>((int64_t{256 - fLeft} * (256 - fLeft) * slope) >> 32);
            coverage[column++] += previous;
        }
        for (const int32_t interiorEnd = std::min(hi, right); column < interiorEnd; ++column) {
            const int32_t v = static_cast<int32_t>((slope * (256 * (column - left) + 128 - fLeft)) >> 23);
            coverage[column] += v - previous;
            previous = v;
        }
        if (column == right && column < hi) {
            const int32_t v = full - static_cast<int32_t>((int64_t{fRight} * fRight * slope) >> 32);
            coverage[column++] += v - previous;
            previous = v;
        }
    }
    coverage[hi] += full - previous;
    markCells(touched, lo >> 2, hi >> 2);
}

void CoverageRasterizer::release()
{
    rowBuckets_.release();
    coverage_.release();
    touchedCells_.release();
    while (firstEdgeBlock_) {
        EdgeBlock* next = firstEdgeBlock_->next;
        std::free(firstEdgeBlock_);
        firstEdgeBlock_ = next;
    }
    currentEdgeBlock_ = nullptr;
    edgesInBlock_ = ~0u;
    ready_ = false;
    extentMinY_ = extentMaxY_ = 0;
}

} // namespace norix
