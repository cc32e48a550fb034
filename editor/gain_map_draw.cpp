// UIGainMap: drawing on the Raw layer. Every dirty rectangle redraws the whole scene clipped to
// it, so a partial repaint gives exactly the pixels of a full one. The grid and the area under the
// curve, which change only with the size and the curve's parameters, come from a StaticLayerCache.
#include "editor/canvas_shapes.h"
#include "editor/gain_map.h"

#include "gui/ui_context.h"

#include <algorithm>
#include <cmath>

namespace zarn {

using norix::ColorRGBA8;
using norix::ImageView;
using norix::IntRect;

namespace {

// Areas drawn before the trails may show: the first frames after the editor opens carry stale
// smoothing from before the window existed.
constexpr int32_t kTrailHoldAreas = 10;

IntRect insetRect(float width, float height, int32_t inset)
{
    return {inset, inset, int32_t(width) - inset, int32_t(height) - inset};
}

ColorRGBA8 withAlpha(ColorRGBA8 c, uint8_t alpha) { return {c.r, c.g, c.b, alpha}; }

} // namespace

void UIGainMap::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const bool on = compEnable_.value();
    const StaticLayerFields fields{widthPx_,      heightPx_,     layoutScale_,   float(threshold_.value()),
                                   float(ratio_.value()), float(makeup_.value()), plotMargin, gridLineWidth,
                                   zeroLineFactor, gridColor,     fillColorNear,  fillColorFar};
    if (staticKey_.changed(fields))
        staticLayer_.forget();
    if (!drawnOnce_) {
        drawnOnce_ = true;
        trailHoldCount_ = 0;
    }
    const GainMapZone hover = hitTestHandles(float(pointerX_), float(pointerY_), false);
    for (const IntRect& rect : dirtyRects) {
        if (!rect.empty())
            drawArea(rawMap, rect, on, hover, fields);
    }
}

void UIGainMap::drawArea(const ImageView<ColorRGBA8>& rawMap, const IntRect& rect, bool on, GainMapZone hover,
                         const StaticLayerFields& fields)
{
    const float s = layoutScale_;
    const float m = plotMargin * s;
    const IntRect clip = rect.intersected(insetRect(widthPx_, heightPx_, int32_t(4.0f * s + 0.5f)))
                             .intersected(rawMap.bounds());
    if (clip.empty())
        return;
    const IntRect trailClip =
        rect.intersected(insetRect(widthPx_, heightPx_, int32_t(m + 0.5f))).intersected(rawMap.bounds());

    staticLayer_.paint(rawMap, clip, [&](const IntRect& rows) {
        canvas_.initialize(rawMap, rows);
        drawGrid();
        drawAreaUnderCurve(fields.threshold, fields.ratio, fields.makeup);
    });
    canvas_.initialize(rawMap, clip);

    // Over the area under the curve, which would otherwise dim them by half.
    if (trailHoldCount_ < kTrailHoldAreas) {
        ++trailHoldCount_;
    } else if (!trailClip.empty()) {
        trailCanvas_.initialize(rawMap, trailClip);
        drawTrails(on);
    }

    drawCurve(on);
    drawHandles(on);
    drawFrame(hover);
    if (context().hovered == this && !compEnable_.value()) {
        canvas_.setFillColor(disabledOverlayColor);
        canvas_.beginPath();
        canvas_.addRect(0, 0, widthPx_, heightPx_);
        canvas_.fill();
    }
}

void UIGainMap::drawGrid()
{
    const float s = layoutScale_;
    canvas_.setFillColor(gridColor);
    for (int v = -50; v <= 0; v += 10)
        fillVerticalStroke(canvas_, mapX(float(v)), 0, heightPx_,
                           gridLineWidth * s * (v == 0 ? zeroLineFactor : 1.0f));
    for (int v = -50; v <= 0; v += 10)
        fillHorizontalStroke(canvas_, 0, widthPx_, mapY(float(v)),
                             gridLineWidth * s * (v == 0 ? zeroLineFactor : 1.0f));
}

void UIGainMap::drawTrails(bool on)
{
    const int32_t n = shownBinCount_;
    if (!on || n == 0 || shownListen_ || trailStepCount_ < trailDelaySteps || trailFilled_ < 2)
        return;
    const float alpha = float(n - 18) * float(int(trailAlphaFull) - int(trailAlphaBase)) / 46.0f +
                        float(trailAlphaBase) + 0.5f;
    trailCanvas_.setFillColor({trailColor[0], trailColor[1], trailColor[2], uint8_t(std::clamp(alpha, 0.0f, 255.0f))});
    const float s = layoutScale_;
    // The ribbon is four half-widths wide along a straight stretch; the styled head width alone
    // (a fraction of a pixel at the smaller sizes) leaves no visible trail over the dark glass.
    const float head = std::max(trailHeadWidth * 0.5f * s, trailMinWidthPx * 0.25f);
    for (int bin = 0; bin < n; ++bin)
        drawRibbon(bin, head, trailTailWidth * 0.5f * s);
}

// A ribbon along the bin's trail, newest point first, narrowing from halfHead to halfTail.
void UIGainMap::drawRibbon(int bin, float h, float e)
{
    const int32_t t = trailFilled_;
    const auto& ring = trails_[size_t(bin)];
    const auto q = [&](int j) { return ring[size_t(trailHead_ + 2 * trailLength - 1 - j - trailLength)]; };
    std::array<Point, trailLength + 1> normals;
    std::array<bool, trailLength + 1> degenerate{};
    int firstMoving = -1;
    for (int j = 1; j < t; ++j) {
        const Point a = q(j - 1), b = q(j);
        const float vx = a.x - b.x, vy = a.y - b.y;
        const float lengthSquared = vx * vx + vy * vy;
        degenerate[size_t(j)] = !(lengthSquared >= 1e-7f);
        normals[size_t(j)] = degenerate[size_t(j)]
                                 ? Point{0, 0}
                                 : Point{-vy / std::sqrt(lengthSquared), vx / std::sqrt(lengthSquared)};
        if (!degenerate[size_t(j)] && firstMoving < 0)
            firstMoving = j;
    }
    if (firstMoving < 0)
        return; // the bin stood still over the whole trail: nothing to draw
    // A point that did not move between two steps takes the direction of the newer movement next
    // to it (the older one at the head), so repeated points keep the ribbon's width instead of
    // pinching it to nothing.
    Point carried = normals[size_t(firstMoving)];
    for (int j = 1; j < t; ++j) {
        if (degenerate[size_t(j)])
            normals[size_t(j)] = carried;
        else
            carried = normals[size_t(j)];
    }
    normals[0] = normals[1];
    normals[size_t(t)] = normals[size_t(t - 1)];
    const auto halfWidth = [&](int j) {
        const float f = 1.0f - float(j) / float(t - 1);
        return h + (e - h) * (1.0f - f * f);
    };
    const auto offset = [&](int j, float side) {
        const Point p = q(j);
        const float w = (j == 0 ? h : halfWidth(j)) * side;
        return Point{p.x + (normals[size_t(j)].x + normals[size_t(j + 1)].x) * w,
                     p.y + (normals[size_t(j)].y + normals[size_t(j + 1)].y) * w};
    };
    trailCanvas_.beginPath();
    const Point first = offset(0, 1.0f);
    trailCanvas_.moveTo(first.x, first.y);
    for (int j = 1; j < t; ++j) {
        const Point p = offset(j, 1.0f);
        trailCanvas_.lineTo(p.x, p.y);
    }
    for (int j = t - 1; j >= 0; --j) {
        const Point p = offset(j, -1.0f);
        trailCanvas_.lineTo(p.x, p.y);
    }
    trailCanvas_.fill();
}

// The area under the transfer curve, as a gradient.
void UIGainMap::drawAreaUnderCurve(float t, float r, float mk)
{
    const float m = plotMargin * layoutScale_;
    const float top = t + (0.0f - t) / r + mk;
    norix::CanvasGradient& fill = canvas_.createLinearGradient(0.4f * widthPx_, 0.4f * heightPx_, widthPx_ - m,
                                                               heightPx_ - m);
    fill.addStop(0.0f, fillColorNear).addStop(1.0f, fillColorFar);
    canvas_.useGradientStyle(fill);
    canvas_.beginPath();
    canvas_.moveTo(m, heightPx_ - m);
    canvas_.lineTo(m, mapY(mk - 50.0f));
    canvas_.lineTo(mapX(t), mapY(t + mk));
    canvas_.lineTo(widthPx_ - m, mapY(top));
    canvas_.lineTo(widthPx_ - m, heightPx_ - m);
    canvas_.fill();
}

void UIGainMap::drawCurve(bool on)
{
    const float s = layoutScale_;
    const float m = plotMargin * s;
    const float t = float(threshold_.value());
    const float r = float(ratio_.value());
    const float mk = float(makeup_.value());
    const float top = t + (0.0f - t) / r + mk;
    const CanvasPoint knee{mapX(t), mapY(t + mk)};
    const CanvasPoint end{widthPx_ - m, mapY(top)};
    const CanvasPoint start{m, mapY(mk - 50.0f)};
    canvas_.setFillColor(on ? curveColor : disabledColor);
    fillThickSegment(canvas_, knee, end, curveLineWidth * s);
    fillThickSegment(canvas_, start, knee, curveLineWidth * s);
}

void UIGainMap::drawHandles(bool on)
{
    const float s = layoutScale_;
    const float m = plotMargin * s;
    const Handles h = handlePositions();
    const ColorRGBA8 rest = on ? handleColor : disabledColor;
    const auto disc = [&](float x, float y, bool active, bool fadesAboveTop) {
        ColorRGBA8 c = active ? activeHandleColor : rest;
        if (fadesAboveTop && y < m)
            c = withAlpha(c, 180);
        canvas_.setFillColor(c);
        canvas_.fillCircle(x, y, handleRadius * s);
    };
    const GainMapZone z = viewZone_;
    disc(h.thresholdX, h.thresholdY, z == GainMapZone::threshold || z == GainMapZone::thresholdAndRatio, true);
    disc(h.ratioX, h.ratioY, z == GainMapZone::ratio || z == GainMapZone::thresholdAndRatio, true);
    disc(h.makeupX, h.makeupY, z == GainMapZone::makeup, false);
}

void UIGainMap::drawFrame(GainMapZone hover)
{
    const norix::UIContext& ui = context();
    const Handles h = handlePositions();
    const auto centreOf = [&](GainMapZone zone, float& x, float& y) {
        switch (zone) {
        case GainMapZone::threshold:
        case GainMapZone::thresholdAndRatio: x = h.thresholdX, y = h.thresholdY; return true;
        case GainMapZone::ratio: x = h.ratioX, y = h.ratioY; return true;
        case GainMapZone::makeup: x = h.makeupX, y = h.makeupY; return true;
        default: return false;
        }
    };
    float x = 0, y = 0;
    if (ui.dragged == this && centreOf(viewZone_, x, y)) {
        canvas_.setFillColor(dragFrameColor);
    } else if (ui.hovered == this && hover != GainMapZone::thresholdAndRatio && centreOf(hover, x, y)) {
        canvas_.setFillColor(hoverFrameColor);
    } else {
        return;
    }
    const float s = layoutScale_;
    const float inner = 2.0f * frameInnerHalf * s;
    fillSquareFrame(canvas_, x, y, inner + frameWidth * s, inner);
}

} // namespace zarn
