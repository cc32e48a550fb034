#include "graphics/span_blitters.h"

#include "graphics/blend_kernels.h"
#include "graphics/coverage_walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace norix {

SolidFillState SolidFillState::make(const ImageView<ColorRGBA8>& target, ColorRGBA8 color)
{
    SolidFillState state;
    state.target = target;
    state.colorWord = norix::colorWord(color);
    state.alpha16 = static_cast<uint16_t>(color.a * 256);
    state.maxX = target.width;
    return state;
}

GradientFillState GradientFillState::makeLinear(const ImageView<ColorRGBA8>& target, CanvasGradient& g)
{
    GradientFillState state;
    state.target = target;
    state.maxX = target.width;
    state.gradient = &g.gradient;
    const float n = static_cast<float>(g.gradient.tableLength());
    const float ex = g.x1 - g.x0, ey = g.y1 - g.y0;
    float lengthSquared = ex * ex + ey * ey;
    // Coincident points would divide by zero: they paint entry 0 everywhere instead.
    if (static_cast<double>(lengthSquared) < 0.1)
        lengthSquared = 0.1f;
    state.originX = g.x0;
    state.originY = g.y0;
    state.axisX = ex * n / lengthSquared;
    state.axisY = ey * n / lengthSquared;
    return state;
}

GradientFillState GradientFillState::makeElliptical(const ImageView<ColorRGBA8>& target, CanvasGradient& g)
{
    GradientFillState state;
    state.target = target;
    state.maxX = target.width;
    state.gradient = &g.gradient;
    const float n = static_cast<float>(g.gradient.tableLength());
    const float ex = g.x1 - g.x0, ey = g.y1 - g.y0;
    const float lengthSquared = std::max(ex * ex + ey * ey, 1.0f);
    const float crossScale = std::sqrt(lengthSquared) * g.crossRadius;
    state.originX = g.x0;
    state.originY = g.y0;
    state.axisX = ex * n / lengthSquared;
    state.axisY = ey * n / lengthSquared;
    state.crossX = ey * n / crossScale;
    state.crossY = -ex * n / crossScale;
    return state;
}

namespace {

bool rowInside(const ImageView<ColorRGBA8>& target, int32_t y)
{
    return y >= 0 && y < target.height;
}

// For a row outside the view: clears the entries like any blitter and touches no pixel.
struct SkipPainter {
    void run(int32_t, int32_t, int32_t) {}
    void cell(int32_t, const int32_t*) {}
};

void skipRow(int32_t* coverage, const uint64_t* touchedCells, int32_t spanStart, int32_t spanEnd)
{
    SkipPainter painter;
    walkCoverageRow(coverage, touchedCells, spanStart, spanEnd, painter);
}

// Blends the lanes of the cell at x that lie in the columns [minX, maxX).
inline void blendCellInside(ColorRGBA8* row, int32_t x, int32_t minX, int32_t maxX, const uint32_t colors[4],
                            const uint32_t alphas[4])
{
    if (x >= minX && x + 4 <= maxX) [[likely]]
        return blendQuad(row + x, 4, colors, alphas);
    const int32_t first = std::max(minX - x, 0), last = std::min(maxX - x, 4);
    if (first < last)
        blendQuadScalar(row + x + first, last - first, colors + first, alphas + first);
}

// A pixel's result depends only on its coverage, never on whether it lies in a run or in a
// processed cell: both blend with the same rule, and both store an opaque colour at full coverage.
class SolidPainter {
public:
    SolidPainter(const SolidFillState& state, int32_t y)
        : row_(state.target.row(y)), minX_(state.minX), maxX_(state.maxX),
          color_(colorFromWord(state.colorWord)), alpha16_(state.alpha16),
          colors_{state.colorWord, state.colorWord, state.colorWord, state.colorWord}
    {
    }

    void run(int32_t x0, int32_t x1, int32_t sum)
    {
        const uint32_t cov = pixelCoverage(sum);
        if (cov < 256) // blends to the pixel as it is
            return;
        x0 = std::max(x0, minX_);
        const int32_t count = std::max(std::min(x1, maxX_) - x0, 0);
        if (color_.a == 255 && cov >= kFullCoverage)
            return fillColorRun(row_ + x0, count, color_);
        blendConstantRun(row_ + x0, count, color_, (cov * alpha16_) >> 16);
    }

    void cell(int32_t x, const int32_t sums[4])
    {
        uint32_t covs[4], alphas[4];
        int fullLanes = 0;
        // Unrolled, the lanes stay in registers on their way into the vector blend.
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            covs[i] = pixelCoverage(sums[i]);
            alphas[i] = (covs[i] * alpha16_) >> 16;
            fullLanes += covs[i] >= kFullCoverage;
        }
        if (color_.a == 255 && fullLanes == 4 && x >= minX_ && x + 4 <= maxX_)
            return fillColorRun(row_ + x, 4, color_);
        blendCellInside(row_, x, minX_, maxX_, colors_, alphas);
        if (color_.a != 255 || fullLanes == 0)
            return;
        for (int i = std::max(minX_ - x, 0); i < std::min(maxX_ - x, 4); ++i)
            if (covs[i] >= kFullCoverage)
                std::memcpy(row_ + x + i, &colors_[0], sizeof(uint32_t));
    }

private:
    static constexpr uint32_t kFullCoverage = 65281;

    ColorRGBA8* row_;
    int32_t minX_, maxX_;
    ColorRGBA8 color_;
    uint32_t alpha16_;
    uint32_t colors_[4];
};

// Shared by both gradient kinds: Parameter yields the table index for each lane of the cell it
// was last moved to. Each cell's parameter is computed from its own column, so it does not depend
// on where the span starts.
template <typename Parameter>
class GradientPainter {
public:
    GradientPainter(const GradientFillState& state, int32_t y, const uint32_t* table, Parameter parameter)
        : minX_(state.minX), maxX_(state.maxX), row_(state.target.row(y)), table_(table), parameter_(parameter)
    {
    }

    void run(int32_t x0, int32_t x1, int32_t sum)
    {
        const uint32_t cov = pixelCoverage(sum);
        if (cov == 0)
            return;
        const uint32_t covs[4] = {cov, cov, cov, cov};
        for (int32_t x = x0; x < x1; x += 4)
            blendCell(x, covs);
    }

    void cell(int32_t x, const int32_t sums[4])
    {
        uint32_t covs[4];
        for (int i = 0; i < 4; ++i)
            covs[i] = pixelCoverage(sums[i]);
        blendCell(x, covs);
    }

private:
    // Colour K from the table per lane; a = (cov x K.a x 256) >> 16 (0 leaves the pixel as it is).
    void blendCell(int32_t x, const uint32_t covs[4])
    {
        parameter_.moveTo(x);
        uint32_t colors[4], alphas[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            colors[i] = table_[parameter_.index(i)];
            alphas[i] = (covs[i] * ((colors[i] >> 24) << 8)) >> 16;
        }
        blendCellInside(row_, x, minX_, maxX_, colors, alphas);
    }

    int32_t minX_, maxX_;
    ColorRGBA8* row_;
    const uint32_t* table_;
    Parameter parameter_;
};

// t for the four lanes of the cell at column x: (x - originX) axisX + (y - originY) axisY, plus
// axisX x {0, 1, 2, 3}.
struct LinearParameter {
    LinearParameter(const GradientFillState& s, int32_t y) : LinearParameter(s, s.axisX, s.axisY, y) {}
    LinearParameter(const GradientFillState& s, float axisX, float axisY, int32_t y)
        : originX(s.originX), axis(axisX), rowTerm((static_cast<float>(y) - s.originY) * axisY),
          lane{0.0f, axisX, axisX * 2.0f, axisX * 3.0f}
    {
    }
    void moveTo(int32_t x) { t = (static_cast<float>(x) - originX) * axis + rowTerm; }
    int32_t index(int i) const { return gradientIndex(t + lane[i]); }

    float originX, axis, rowTerm;
    float t = 0.0f;
    float lane[4];
};

struct EllipticalParameter {
    EllipticalParameter(const GradientFillState& s, int32_t y) : along(s, y), across(s, s.crossX, s.crossY, y) {}
    void moveTo(int32_t x)
    {
        along.moveTo(x);
        across.moveTo(x);
    }
    int32_t index(int i) const
    {
        const float u = along.t + along.lane[i];
        const float w = across.t + across.lane[i];
        return gradientIndex(std::sqrt(u * u + w * w));
    }

    LinearParameter along;
    LinearParameter across;
};

template <typename Parameter>
void blitGradientSpan(void* context, int32_t* coverage, const uint64_t* touchedCells, int32_t spanStart,
                      int32_t spanEnd, int32_t y)
{
    auto& state = *static_cast<GradientFillState*>(context);
    if (!rowInside(state.target, y))
        return skipRow(coverage, touchedCells, spanStart, spanEnd);
    const uint32_t* table = state.gradient->lookupTable();
    GradientPainter<Parameter> painter(state, y, table, Parameter(state, y));
    walkCoverageRow(coverage, touchedCells, spanStart, spanEnd, painter);
}

} // namespace

void blitSolidColorSpan(void* context, int32_t* coverage, const uint64_t* touchedCells, int32_t spanStart,
                        int32_t spanEnd, int32_t y)
{
    auto& state = *static_cast<SolidFillState*>(context);
    if (!rowInside(state.target, y))
        return skipRow(coverage, touchedCells, spanStart, spanEnd);
    SolidPainter painter(state, y);
    walkCoverageRow(coverage, touchedCells, spanStart, spanEnd, painter);
}

void blitLinearGradientSpan(void* context, int32_t* coverage, const uint64_t* touchedCells, int32_t spanStart,
                            int32_t spanEnd, int32_t y)
{
    blitGradientSpan<LinearParameter>(context, coverage, touchedCells, spanStart, spanEnd, y);
}

void blitEllipticalGradientSpan(void* context, int32_t* coverage, const uint64_t* touchedCells,
                                int32_t spanStart, int32_t spanEnd, int32_t y)
{
    blitGradientSpan<EllipticalParameter>(context, coverage, touchedCells, spanStart, spanEnd, y);
}

} // namespace norix
