#include "graphics/span_blitters.h"

#include "graphics/coverage_walk.h"

#include <algorithm>
#include <cmath>

namespace norix {

SolidFillState SolidFillState::make(const ImageView<ColorRGBA8>& target, ColorRGBA8 color)
{
    SolidFillState state;
    state.target = target;
    state.colorWord = norix::colorWord(color);
    state.channels16[0] = color.r;
    state.channels16[1] = color.g;
    state.channels16[2] = color.b;
    state.channels16[3] = color.a;
    state.alpha16 = static_cast<uint16_t>(color.a * 256);
    return state;
}

GradientFillState GradientFillState::makeLinear(const ImageView<ColorRGBA8>& target, CanvasGradient& g)
{
    GradientFillState state;
    state.target = target;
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

uint8_t saturate(int32_t v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// out = dst + (k x a >> 16) - (dst x a >> 16) for the four channels.
void blendPixel(ColorRGBA8& pixel, const uint16_t channels[4], uint32_t alpha)
{
    uint8_t* bytes = &pixel.r;
    for (int c = 0; c < 4; ++c) {
        const uint32_t dst = bytes[c];
        bytes[c] = saturate(static_cast<int32_t>(dst + ((channels[c] * alpha) >> 16) - ((dst * alpha) >> 16)));
    }
}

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

class SolidPainter {
public:
    SolidPainter(const SolidFillState& state, int32_t y) : state_(state), row_(state.target.row(y)) {}

    void run(int32_t x0, int32_t x1, int32_t sum)
    {
        const uint32_t cov = runCoverage(sum);
        if (cov < 256)
            return;
        x1 = std::min(x1, state_.target.width);
        if (state_.channels16[3] == 255 && cov >= 65281) {
            const ColorRGBA8 color = colorFromWord(state_.colorWord);
            std::fill(row_ + x0, row_ + std::max(x0, x1), color);
            return;
        }
        const uint32_t alpha = (cov * state_.alpha16) >> 16;
        for (int32_t x = x0; x < x1; ++x) {
            uint8_t* bytes = &row_[x].r;
            for (int c = 0; c < 4; ++c) {
                const uint32_t dst = bytes[c];
                const uint32_t out = ((dst * (65535 - alpha)) >> 16) + ((state_.channels16[c] * alpha) >> 16);
                bytes[c] = static_cast<uint8_t>(std::min<uint32_t>(out, 255));
            }
        }
    }

    void cell(int32_t x, const int32_t sums[4])
    {
        const int32_t lanes = std::min(4, state_.target.width - x);
        for (int32_t i = 0; i < lanes; ++i)
            blendPixel(row_[x + i], state_.channels16, (cellCoverage(sums[i]) * state_.alpha16) >> 16);
    }

private:
    const SolidFillState& state_;
    ColorRGBA8* row_;
};

// Table colour K with its alpha: a = (cov x K.a x 256) >> 16.
void blendTableColor(ColorRGBA8& pixel, uint32_t word, uint32_t cov)
{
    const uint16_t channels[4] = {uint16_t(word & 255), uint16_t(word >> 8 & 255), uint16_t(word >> 16 & 255),
                                  uint16_t(word >> 24)};
    blendPixel(pixel, channels, (cov * (channels[3] * 256u)) >> 16);
}

// Shared by both gradient kinds: Parameter yields the table index for each lane of a cell and
// advances by one cell or by a number of cells.
template <typename Parameter>
class GradientPainter {
public:
    GradientPainter(const GradientFillState& state, int32_t y, const uint32_t* table, Parameter parameter)
        : width_(state.target.width), row_(state.target.row(y)), table_(table), parameter_(parameter)
    {
    }

    void run(int32_t x0, int32_t x1, int32_t sum)
    {
        const uint32_t cov = runCoverage(sum);
        const int32_t cells = (x1 - x0) / 4;
        if (cov == 0) {
            parameter_.skip(cells);
            return;
        }
        for (int32_t x = x0; x < x1; x += 4) {
            const int32_t lanes = std::min(4, width_ - x);
            for (int32_t i = 0; i < lanes; ++i)
                blendTableColor(row_[x + i], table_[parameter_.index(i)], cov);
            parameter_.skip(1);
        }
    }

    void cell(int32_t x, const int32_t sums[4])
    {
        const int32_t lanes = std::min(4, width_ - x);
        for (int32_t i = 0; i < lanes; ++i) {
            const uint32_t cov = cellCoverage(sums[i]);
            if (cov)
                blendTableColor(row_[x + i], table_[parameter_.index(i)], cov);
        }
        parameter_.skip(1);
    }

private:
    int32_t width_;
    ColorRGBA8* row_;
    const uint32_t* table_;
    Parameter parameter_;
};

// t for the four lanes of a cell: t0 + axisX x {0, 1, 2, 3}; each cell adds 4 axisX.
struct LinearParameter {
    LinearParameter(const GradientFillState& s, int32_t x, int32_t y) : LinearParameter(s, s.axisX, s.axisY, x, y) {}
    LinearParameter(const GradientFillState& s, float axisX, float axisY, int32_t x, int32_t y)
        : t((static_cast<float>(x) - s.originX) * axisX + (static_cast<float>(y) - s.originY) * axisY),
          lane{0.0f, axisX, axisX * 2.0f, axisX * 3.0f}, cellStep(axisX * 4.0f)
    {
    }
    int32_t index(int i) const { return gradientIndex(t + lane[i]); }
    void skip(int32_t cells) { t += static_cast<float>(cells) * cellStep; }

    float t;
    float lane[4];
    float cellStep;
};

struct EllipticalParameter {
    EllipticalParameter(const GradientFillState& s, int32_t x, int32_t y)
        : along(s, x, y), across(s, s.crossX, s.crossY, x, y)
    {
    }
    int32_t index(int i) const
    {
        const float u = along.t + along.lane[i];
        const float w = across.t + across.lane[i];
        return gradientIndex(std::sqrt(u * u + w * w));
    }
    void skip(int32_t cells)
    {
        along.skip(cells);
        across.skip(cells);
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
    GradientPainter<Parameter> painter(state, y, table, Parameter(state, spanStart, y));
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
