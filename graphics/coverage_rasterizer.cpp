#include "graphics/coverage_rasterizer.h"

#include "core/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace norix {

namespace {

constexpr uint32_t kEdgesPerBlock = 100;
constexpr int32_t kFullRow = 32768; // one pixel row fully covered by one winding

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

// x of the line (xa, ya)-(xb, yb) at height y, truncated toward zero.
int32_t xAtY(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t y)
{
    return static_cast<int32_t>(xa + (y - ya) * (xb - xa) / (yb - ya));
}

// y of the same line at x = side.
int32_t yAtX(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t side)
{
    return static_cast<int32_t>(ya + (yb - ya) * (side - xa) / (xb - xa));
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
    sizeAndZero(leftCarry_, nextPowerOfTwo(static_cast<size_t>((maxY + 2) | 63)));
    sizeAndZero(rightCarry_, nextPowerOfTwo(static_cast<size_t>((maxY + 2) | 63)));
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

    int32_t xa = xTop, ya = yTop, xb = xBottom, yb = yBottom;
    if (yTop < clipMinY_) {
        xa = xAtY(xTop, yTop, xBottom, yBottom, clipMinY_);
        ya = clipMinY_;
    }
    if (yBottom > clipMaxY_) {
        xb = xAtY(xTop, yTop, xBottom, yBottom, clipMaxY_);
        yb = clipMaxY_;
    }
    extentMinY_ = std::min(extentMinY_, ya);
    extentMaxY_ = std::max(extentMaxY_, yb);
    addClippedEdge(xa, ya, xb, yb, direction);
}

// Splits a vertically clipped edge at the left and right clip sides: outside parts become carries.
void CoverageRasterizer::addClippedEdge(int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                                        int32_t direction)
{
    const int32_t left = clipMinX_, right = clipMaxX_;
    const int code = (xa < left) + 2 * (xa > right) + 4 * (xb < left) + 8 * (xb > right);
    switch (code) {
    case 0:
        storeEdge(xa, ya, xb, yb, direction);
        break;
    case 5:
        addCarry(leftCarry_, ya, yb, direction);
        break;
    case 10:
        addCarry(rightCarry_, ya, yb, direction);
        break;
    case 1:
    case 2: { // top end outside
        const int32_t side = code == 1 ? left : right;
        const int32_t yc = yAtX(xa, ya, xb, yb, side);
        addCarry(code == 1 ? leftCarry_ : rightCarry_, ya, yc, direction);
        storeEdge(side, yc, xb, yb, direction);
        break;
    }
    case 4:
    case 8: { // bottom end outside
        const int32_t side = code == 4 ? left : right;
        const int32_t yc = yAtX(xa, ya, xb, yb, side);
        storeEdge(xa, ya, side, yc, direction);
        addCarry(code == 4 ? leftCarry_ : rightCarry_, yc, yb, direction);
        break;
    }
    case 6:
    case 9: { // crosses the whole box
        const int32_t firstSide = code == 6 ? right : left;
        const int32_t lastSide = code == 6 ? left : right;
        const int32_t y1 = yAtX(xa, ya, xb, yb, firstSide);
        const int32_t y2 = yAtX(xa, ya, xb, yb, lastSide);
        addCarry(code == 6 ? rightCarry_ : leftCarry_, ya, y1, direction);
        storeEdge(firstSide, y1, lastSide, y2, direction);
        addCarry(code == 6 ? leftCarry_ : rightCarry_, y2, yb, direction);
        break;
    }
    default:
        break; // only reachable with an inverted clip box
    }
}

void CoverageRasterizer::addCarry(GrowArray<int32_t>& carry, int32_t ya, int32_t yb,
                                  int32_t direction)
{
    if (ya >= yb)
        return;
    const int32_t ra = ya >> 8, fa = ya & 255;
    carry[ra] += direction * (kFullRow - 128 * fa);
    carry[ra + 1] += direction * 128 * fa;
    const int32_t rb = yb >> 8, fb = yb & 255;
    carry[rb] += direction * (128 * fb - kFullRow);
    carry[rb + 1] -= direction * 128 * fb;
}

void CoverageRasterizer::storeEdge(int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                                   int32_t direction)
{
    if (ya >= yb)
        return;
    const double dx = static_cast<double>(xb) - xa;
    const double dy = static_cast<double>(yb) - ya;
    RasterEdge* edge = takeEdgeSlot();
    edge->x = static_cast<int64_t>(xa) * (int64_t{1} << 32);
    edge->xStep = static_cast<int64_t>(dx * 4294967296.0 / dy);
    const int64_t slope = static_cast<int64_t>(dy * 1073741824.0 / std::max(std::abs(dx), 1.0));
    edge->slope = direction < 0 ? -slope : slope;
    edge->yTop = ya;
    edge->yBottom = yb;
    RasterEdge*& bucket = rowBuckets_[static_cast<size_t>(ya >> 8)];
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

void CoverageRasterizer::markCell(uint64_t* touched, int32_t column)
{
    const int32_t cell = column >> 2;
    touched[cell >> 6] |= uint64_t{1} << (cell & 63);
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
    int32_t leftRunning = 0, rightRunning = 0;
    RasterEdge* active = nullptr;

    for (int32_t row = firstRow; row < endRow; ++row) {
        std::memset(touched, 0, touchedBytes);
        leftRunning += std::exchange(leftCarry_[row], 0);
        rightRunning += std::exchange(rightCarry_[row], 0);
        if (leftRunning) {
            coverage[leftColumn] += leftRunning;
            markCell(touched, leftColumn);
        }
        if (rightRunning) {
            coverage[rightColumn] += rightRunning;
            markCell(touched, rightColumn);
        }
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

    // Only the closing differences of the lowest edges can remain below the last row.
    if (endRow >= 0 && static_cast<size_t>(endRow) < rowBuckets_.size()) {
        leftCarry_[endRow] = 0;
        rightCarry_[endRow] = 0;
        rowBuckets_[endRow] = nullptr;
    }
    rewindPool();
}

// Adds one edge's area differences for the part of a row between its yTop and yEnd.
void CoverageRasterizer::accumulateEdgeRow(RasterEdge& edge, int32_t yEnd, uint64_t* touched)
{
    int32_t* coverage = coverage_.data();
    const int64_t slope = edge.slope;
    const int32_t dy = yEnd - edge.yTop;
    const int32_t h = slope < 0 ? -dy : dy;
    const int64_t xa = edge.x;
    const int64_t xb = xa + edge.xStep * dy;
    const int32_t pa = static_cast<int32_t>(xa >> 40), pb = static_cast<int32_t>(xb >> 40);
    const int32_t fa = static_cast<int32_t>((xa >> 32) & 255);
    const int32_t fb = static_cast<int32_t>((xb >> 32) & 255);

    if (pa == pb) {
        const int32_t m = static_cast<int32_t>((int64_t{512 - fa - fb} * h) >> 2);
        coverage[pa] += m;
        coverage[pa + 1] += 128 * h - m;
        markCell(touched, pa);
        // The entry after the column may sit in the next cell; mark it so that a cell whose own
        // entries cancel out can never hide it from the blitter.
        if (128 * h - m != 0)
            markCell(touched, pa + 1);
        return;
    }

    const bool fromA = pa < pb;
    const int32_t left = fromA ? pa : pb, fLeft = fromA ? fa : fb;
    const int32_t right = fromA ? pb : pa, fRight = fromA ? fb : fa;
    const int32_t first = static_cast<int32_t>((int64_t{256 - fLeft} * (256 - fLeft) * slope) >> 32);
    coverage[left] += first;
    int32_t previous = first;
    for (int32_t k = left + 1; k < right; ++k) {
        const int32_t v = static_cast<int32_t>((slope * (256 * (k - left) + 128 - fLeft)) >> 23);
        coverage[k] += v - previous;
        previous = v;
    }
    const int32_t last = static_cast<int32_t>((int64_t{fRight} * fRight * slope) >> 32);
    coverage[right] += 128 * h - previous - last;
    coverage[right + 1] += last;
    for (int32_t column = left; column <= right; column += 4)
        markCell(touched, column);
    if (128 * h - previous - last != 0)
        markCell(touched, right);
    if (last != 0)
        markCell(touched, right + 1);
}

void CoverageRasterizer::release()
{
    rowBuckets_.release();
    coverage_.release();
    touchedCells_.release();
    leftCarry_.release();
    rightCarry_.release();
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
