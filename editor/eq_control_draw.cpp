// UIEQControl: drawing on the Raw layer. Every dirty rectangle redraws the whole scene clipped to
// it; nothing is drawn in the top and bottom inset rows, where the editor's frame art shows.
#include "editor/canvas_shapes.h"
#include "editor/eq_control.h"

#include "gui/ui_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarn {

using norix::ColorRGBA8;
using norix::ImageView;
using norix::IntRect;

namespace {

ColorRGBA8 withAlpha(ColorRGBA8 c, int alpha) { return {c.r, c.g, c.b, uint8_t(std::clamp(alpha, 0, 255))}; }

} // namespace

// What one band looks like in this frame.
struct UIEQControl::BandLook {
    bool active = false, inGesture = false, scaling = false, rightDrag = false;
    bool hoveredIdle = false, candidate = false, single = false, shown = false;
    ColorRGBA8 color{}, handle{};
};

void UIEQControl::formatFrequencyLabel(float hz, char (&text)[16])
{
    char format[] = "%2.2f %s";
    float shown = hz;
    const char* unit = "Hz";
    if (hz < 10.0f) {
        unit = " Hz";
    } else if (hz < 100.0f) {
        format[3] = '1';
    } else if (hz < 1000.0f) {
        format[3] = '0';
    } else if (hz < 10000.0f) {
        shown = hz * 0.001f;
        unit = "kHz";
    } else {
        shown = hz * 0.001f;
        format[3] = '1';
        unit = "kHz";
    }
    if (!std::isfinite(hz)) {
        std::snprintf(text, sizeof text, "-");
        return;
    }
    std::snprintf(text, sizeof text, format, double(shown), unit);
}

void UIEQControl::formatValueLabel(float gainDb, float bandwidth, bool showWidth, char (&text)[16])
{
    if (showWidth)
        std::snprintf(text, sizeof text, "%2.1f ERB", double(bandwidth));
    else
        std::snprintf(text, sizeof text, "%2.1f dB", double(gainDb));
}

// Runs on a pool worker while the UI thread waits. Bands and the curve are brought up to date
// once, before any area is drawn, so every dirty rectangle of one call paints the same state, and
// the section switch is read once for all of them.
void UIEQControl::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    syncBandsFromParameters();
    recomputeCurve();
    const bool sectionOn = sectionEnableParam_.value();
    for (const IntRect& rect : dirtyRects)
        if (!rect.empty())
            drawArea(rawMap, rect, sectionOn);
}

void UIEQControl::drawArea(const ImageView<ColorRGBA8>& rawMap, const IntRect& rect, bool sectionOn)
{
    // The inset is 4 design units rounded to whole pixels: at layoutScale_ 2 the top and bottom 8
    // rows are never touched. Clipping to the rawMap bounds as well keeps every path and view
    // inside the image.
    const int32_t inset = int32_t(4.0f * layoutScale_ + 0.5f);
    const IntRect clip = rect.intersected({0, inset, int32_t(widthPx_), int32_t(heightPx_) - inset})
                             .intersected(rawMap.bounds());
    if (clip.empty())
        return;
    // canvas_ draws paths in element pixels, clipped to this area; canvasView_ and canvasClip_ are
    // kept for drawLabel, whose text goes straight into the cropped view and must be shifted by
    // the clip origin.
    canvasView_ = rawMap.cropped(clip);
    canvasClip_ = clip;
    canvas_.initialize(rawMap, clip);

    // Painted back to front: grid, spectrum, gain reduction, response curve, then the bands, and
    // last the overlays, so handles and icons are never covered by the plot.
    drawGrid();
    drawSpectrum(sectionOn);
    drawGainReduction(sectionOn);
    drawCurve(sectionOn);

    const norix::UIContext& ui = context();
    const bool ownDrag = gestureState_ == EqGestureState::bandDrag || gestureState_ == EqGestureState::gainScale;
    const bool otherDrag = otherEq_ && (otherEq_->gestureState_ == EqGestureState::bandDrag ||
                                        otherEq_->gestureState_ == EqGestureState::gainScale);
    const bool anyScaling = gestureState_ == EqGestureState::gainScale ||
                            (otherEq_ && otherEq_->gestureState_ == EqGestureState::gainScale);
    const bool anyRightDrag = rightButtonDrag_ || (otherEq_ && otherEq_->rightButtonDrag_);
    // Hover is looked up only while this control is idle, within 10 design units of the pointer;
    // during any gesture no band counts as hovered.
    const int hovered = gestureState_ == EqGestureState::idle
                            ? bandNear(float(pointerX_), float(pointerY_), 10.0f * layoutScale_)
                            : -1;
    // Only this control's own bands are counted, so look.single means exactly one band is selected
    // here, whatever is selected in the other EQ.
    const int selectedCount = int(std::count_if(bands_.begin(), bands_.end(), [](const Band& b) { return b.selected; }));
    const float rx0 = std::min(rubberStartX_, rubberEndX_), rx1 = std::max(rubberStartX_, rubberEndX_);
    const float ry0 = std::min(rubberStartY_, rubberEndY_), ry1 = std::max(rubberStartY_, rubberEndY_);
    // The pulse stays between about 225 and 255 (15 either side of 240, with the 0.5 rounding the
    // cast). Selected handles take it as their alpha, so they throb with the animation phase.
    const uint8_t pulse = uint8_t(int(std::sin(12.0f * spectrumPhase_) * 15.0f + 240.5f));
    for (int k = 0; k < bandCount; ++k) {
        const Band& b = bands_[size_t(k)];
        if (!b.visible)
            continue;
        BandLook look;
        look.active = b.enabled && sectionOn;
        look.inGesture = b.selected && (ownDrag || otherDrag);
        look.scaling = look.inGesture && anyScaling;
        look.rightDrag = look.inGesture && anyRightDrag;
        look.hoveredIdle = hovered == k;
        const float bx = mapX(b.frequencyHz), by = mapY(b.gainDb);
        // The rubber-band test is half-open on the normalised rectangle. A disabled band becomes a
        // candidate only while the rubber band is additive.
        look.candidate = look.hoveredIdle ||
                         (gestureState_ == EqGestureState::rubberBand && bx >= rx0 && bx < rx1 && by >= ry0 &&
                          by < ry1 && (b.enabled || rubberBandAdditive_));
        look.single = b.selected && selectedCount == 1;
        // While this control is the one being dragged, the tooltip state saved at drag start
        // decides whether guides and labels show.
        look.shown = ui.dragged == this ? tooltipWasVisible_ : tooltipVisible_;
        // Colour priority: part of a running drag or scale, then selected, then active, then
        // inactive.
        look.color = look.inGesture ? bandEditColor
                     : b.selected   ? bandSelectedColor
                     : look.active  ? bandActiveColor
                                    : bandInactiveColor;
        ColorRGBA8 handle = look.active ? look.color : bandInactiveColor;
        // Disabled bands in a switched-off section get the disabled colour for their handle.
        if (!b.enabled && !sectionOn)
            handle = bandDisabledColor;
        look.handle = withAlpha(handle, b.selected ? pulse : (look.active ? look.color.a : handle.a));
        drawBand(b, look);
    }
    drawCurvePreview();
    drawZoneIcons();
    drawRubberBand();
    drawHoverOverlay(sectionOn);
}

void UIEQControl::drawGrid()
{
    const float s = layoutScale_;
    // Ten lines from -30 to +24 dB in 6 dB steps. Multiples of 12 take the major colour, and alpha
    // falls 5 per dB away from 0: a 255 base gives 255 at 0 dB and 105 at -30 dB.
    for (int g = -30; g <= 24; g += 6) {
        const ColorRGBA8 base = g % 12 == 0 ? gridMajorColor : gridMinorColor;
        canvas_.setFillColor(withAlpha(base, uint8_t(base.a - 5 * std::abs(g))));
        fillHorizontalStroke(canvas_, plotLeft(), plotRight(), mapY(float(g)), lineThickness * s);
    }
}

// The styled width is half a pixel at the editor's design size: a hairline that the dark glass
// swallows. Bars are never narrower than spectrumMinBarWidthPx device pixels.
float UIEQControl::spectrumBarHalfWidth() const
{
    // With the default width of 1.0 at scale 1, the bar is max(1.0, 1.5) = 1.5 pixels wide, so the
    // half width is 0.75. From scale 1.5 upward the styled width wins.
    return std::max(spectrumBarWidth * layoutScale_, spectrumMinBarWidthPx) / 2.0f;
}

void UIEQControl::drawSpectrum(bool sectionOn)
{
    if (!hasSpectrum_ || binCount_ <= 0)
        return;
    const ColorRGBA8 color = sectionOn ? spectrumColor : disabledColor;
    const float w = spectrumBarHalfWidth();
    // The floor lies 100 dB below the offset: with spectrumOffsetDb 36 it is mapY(-64). Each bar
    // runs from its smoothed level down to this floor.
    const float floorY = mapY(spectrumOffsetDb - 100.0f);
    canvas_.setFillColor(color);
    canvas_.beginPath();
    for (int i = 0; i < binCount_; ++i) {
        const float x = binX_[size_t(i)];
        const float top = mapY(spectrumOffsetDb + spectrumSmoothDb_[size_t(i)]);
        if (top < floorY) // a level below the floor has no bar
            canvas_.addRect(x - w, top, 2.0f * w, floorY - top);
    }
    canvas_.fill();
    // The second pass draws, at half alpha, the stretch between the smoothed level and the held
    // peak; y grows downward, so peak < smooth means the peak sits higher.
    canvas_.setFillColor(withAlpha(color, color.a / 2));
    canvas_.beginPath();
    for (int i = 0; i < binCount_; ++i) {
        const float x = binX_[size_t(i)];
        const float smooth = mapY(spectrumOffsetDb + spectrumSmoothDb_[size_t(i)]);
        const float peak = mapY(spectrumOffsetDb + spectrumPeakDb_[size_t(i)]);
        if (peak < smooth)
            canvas_.addRect(x - w, peak, 2.0f * w, smooth - peak);
    }
    canvas_.fill();
}

void UIEQControl::drawGainReduction(bool sectionOn)
{
    if (!hasGainCurve_ || binCount_ <= 0)
        return;
    const float s = layoutScale_;
    const float m = plotMargin * s;
    const float w = spectrumBarHalfWidth();
    // Bars hang down from 6 design units below the top edge, at the plot's own dB-to-pixel rate.
    // Reductions smaller than 0.01 dB draw nothing.
    const float pixelsPerDb = (heightPx_ - 2.0f * m) / (gainMaxDb_ - gainMinDb_);
    canvas_.setFillColor(sectionOn ? gainCurveColor : disabledColor);
    canvas_.beginPath();
    for (int i = 0; i < binCount_; ++i) {
        const float g = gainSmoothDb_[size_t(i)];
        if (g < -0.01f)
            canvas_.addRect(binX_[size_t(i)] - w, 6.0f * s, 2.0f * w, -g * pixelsPerDb);
    }
    canvas_.fill();
}

// One closed outline around the 256 curve points, half the stroke width to each side; the ends
// taper to the end points.
void UIEQControl::drawCurve(bool sectionOn)
{
    const float half = curveStrokeWidth / 2.0f;
    // Unit normal (-dy, dx) of the segment from column a to column b. A zero-length segment gives
    // a zero normal, and its offset vertex then lies on the curve itself.
    const auto normal = [&](int a, int b, float& nx, float& ny) {
        const float dx = curveX_[size_t(b)] - curveX_[size_t(a)], dy = curveY_[size_t(b)] - curveY_[size_t(a)];
        const float squared = dx * dx + dy * dy;
        const float inverse = squared > 0.0f ? 1.0f / std::sqrt(squared) : 0.0f;
        nx = -dy * inverse;
        ny = dx * inverse;
    };
    // Each interior point adds two vertices, offset by the normals of its incoming and outgoing
    // segments, which bevels the joints.
    const auto side = [&](int j, float sign) {
        float ax, ay, bx, by;
        normal(j - 1, j, ax, ay);
        normal(j, j + 1, bx, by);
        canvas_.lineTo(curveX_[size_t(j)] + sign * half * ax, curveY_[size_t(j)] + sign * half * ay);
        canvas_.lineTo(curveX_[size_t(j)] + sign * half * bx, curveY_[size_t(j)] + sign * half * by);
    };
    canvas_.setFillColor(sectionOn ? curveColor : bandInactiveColor);
    canvas_.beginPath();
    canvas_.moveTo(curveX_[0], curveY_[0]);
    // The outline runs forward along one side, reaches the last point, and comes back along the
    // other side, closing into a single filled polygon.
    for (int j = 1; j < columnCount - 1; ++j)
        side(j, 1.0f);
    canvas_.lineTo(curveX_[columnCount - 1], curveY_[columnCount - 1]);
    for (int j = columnCount - 2; j >= 1; --j)
        side(j, -1.0f);
    canvas_.fill();
}

void UIEQControl::drawBand(const Band& b, const BandLook& look)
{
    const float s = layoutScale_;
    // Layers of one band: contribution shape, drag stems, guides, handle, frame ring, labels.
    const float x = mapX(b.frequencyHz), y = mapY(b.gainDb);
    if (look.active)
        drawBandShape(b, look.color);
    if (look.inGesture)
        drawStems(b, look, look.color);
    if (look.shown) {
        const float m = plotMargin * s;
        canvas_.setFillColor(withAlpha(look.inGesture ? guideEditColor : guideColor, guideAlpha));
        // The vertical guide, like the frequency label, is left out while scaling or during a
        // right-button drag; the horizontal guide still shows.
        if (look.hoveredIdle || (look.single && look.inGesture && !look.scaling && !look.rightDrag))
            fillVerticalStroke(canvas_, x, m, heightPx_ - m, guideThickness * s);
        if (look.hoveredIdle || (look.single && look.inGesture))
            fillHorizontalStroke(canvas_, plotLeft(), plotRight(), y, guideThickness * s);
    }
    canvas_.setFillColor(look.handle);
    canvas_.fillCircle(x, y, handleRadius * s);
    // The ring marks bands that are selected or in a gesture; a mere candidate gets it only when
    // the other EQ is not dragging.
    const bool framed = look.inGesture || b.selected || (look.candidate && !otherIsDragged());
    if (framed) {
        canvas_.setFillColor(look.inGesture || b.selected ? look.color : candidateRingColor);
        // At scale 1 the square frame is 8 pixels inside and 9.2 pixels outside.
        const float inner = 2.0f * ringInnerHalf * s;
        fillSquareFrame(canvas_, x, y, inner + ringWidth * s, inner);
    }
    if (look.shown)
        drawLabels(b, look);
}

// The band's own contribution: a triangle in note space, its feet moved along its sides to the
// plot's edges when they lie beyond them.
void UIEQControl::drawBandShape(const Band& b, ColorRGBA8 color)
{
    const float f = b.frequencyHz, bw = b.bandwidth;
    // The apex scales with (30/bw)^0.26: bw 30 keeps the apex at the gain, while bw 7.5 raises it
    // about 1.43 times.
    const float apexDb = b.gainDb * (30.0f / bw) * std::pow(bw / 30.0f, 0.74f);
    const float ax = mapX(f), ay = mapY(apexDb), y0 = mapY(0.0f);
    if (ay == y0 || !std::isfinite(ay))
        return; // flat: nothing to fill
    const float left = plotLeft(), right = plotRight();
    // A foot beyond its plot edge is slid along the triangle's side to that edge. t is the
    // fraction of the way from the apex, and the point travels in the a and b slots of a
    // Transform2D.
    const auto foot = [&](float footX, float edge) {
        const bool beyond = edge < ax ? footX < edge : footX > edge;
        if (!beyond)
            return norix::Transform2D{footX, y0, 0, 0, 0, 0}; // (x, y) in a, b
        const float t = (edge - ax) / (footX - ax);
        return norix::Transform2D{edge, ay + (y0 - ay) * t, 0, 0, 0, 0};
    };
    // The feet lie bw/12 octaves on each side of the centre: 1 kHz with bw 12 gives 500 Hz and 2
    // kHz.
    const auto leftFoot = foot(mapX(f * std::exp2(-bw / 12.0f)), left);
    const auto rightFoot = foot(mapX(f * std::exp2(bw / 12.0f)), right);
    // The gradient runs from the band's own gain, not the apex, down to the zero line.
    norix::CanvasGradient& fill = canvas_.createLinearGradient(ax, mapY(b.gainDb), ax, y0);
    fill.addStop(0.0f, withAlpha(color, bandFillAlpha[0]))
        .addStop(0.5f, withAlpha(color, bandFillAlpha[1]))
        .addStop(1.0f, withAlpha(color, bandFillAlpha[2]));
    canvas_.useGradientStyle(fill);
    canvas_.beginPath();
    // When a foot was clipped, the path drops straight down from the edge point to the zero line,
    // so the shape stays closed within the plot.
    canvas_.moveTo(std::min(leftFoot.a, ax), y0);
    canvas_.lineTo(leftFoot.a, leftFoot.b);
    canvas_.lineTo(ax, ay);
    canvas_.lineTo(rightFoot.a, rightFoot.b);
    canvas_.lineTo(std::max(rightFoot.a, ax), y0);
    canvas_.fill();
}

void UIEQControl::drawStems(const Band& b, const BandLook& look, ColorRGBA8 color)
{
    const float s = layoutScale_;
    const float m = plotMargin * s;
    const float x = mapX(b.frequencyHz), y = mapY(b.gainDb);
    const float t = lineThickness * s;
    const float yb = std::clamp(y, m, heightPx_ - m);
    // While scaling, a single stem runs from the zero line to the band, fading toward the band,
    // with the band's end clamped to the plot.
    if (look.scaling) {
        const float y0 = mapY(0.0f);
        canvas_.useGradientStyle(
            canvas_.createLinearGradient(x, y0, x, yb).addStop(0.0f, withAlpha(color, 128)).addStop(1.0f, withAlpha(color, 0)));
        fillVerticalStroke(canvas_, x, y0, yb, t);
        return;
    }
    const auto fading = [&](float x0, float y0, float x1, float y1) -> norix::CanvasGradient& {
        return canvas_.createLinearGradient(x0, y0, x1, y1)
            .addStop(0.0f, withAlpha(color, 0))
            .addStop(0.5f, withAlpha(color, 128))
            .addStop(1.0f, withAlpha(color, 0));
    };
    // Otherwise stems of 70 pixels, not scaled, extend each way, fading at both ends and clamped
    // to the plot. The horizontal one is omitted during a right-button drag.
    const float top = std::clamp(y - 70.0f, m, heightPx_ - m), bottom = std::clamp(y + 70.0f, m, heightPx_ - m);
    canvas_.useGradientStyle(fading(x, y - 70.0f, x, y + 70.0f));
    fillVerticalStroke(canvas_, x, top, bottom, t);
    if (!look.rightDrag) {
        const float l = std::clamp(x - 70.0f, plotLeft(), plotRight()), r = std::clamp(x + 70.0f, plotLeft(), plotRight());
        canvas_.useGradientStyle(fading(x - 70.0f, y, x + 70.0f, y));
        fillHorizontalStroke(canvas_, l, r, y, t);
    }
}

void UIEQControl::drawLabels(const Band& b, const BandLook& look)
{
    const float s = layoutScale_;
    const float m = plotMargin * s;
    const float size = labelFontSize * s;
    const float h = font_.xHeightPixels(size);
    const ColorRGBA8 textColor = look.inGesture ? guideEditColor : guideColor;
    const auto halfWidth = [&](const char* text) {
        norix::GlyphMeasure measure;
        font_.forEachGlyph(0, 0, 0, size, text, measure);
        return float(measure.box.width()) / 2.0f;
    };
    const float x = mapX(b.frequencyHz), y = mapY(b.gainDb);
    char text[16];
    if (look.hoveredIdle || (look.single && look.inGesture && !look.scaling && !look.rightDrag)) {
        formatFrequencyLabel(b.frequencyHz, text);
        const float w = halfWidth(text);
        // The frequency label is centred under the band but kept inside the plot. The max keeps
        // the range valid when the plot is narrower than the label.
        const float cx = std::clamp(x, plotLeft() + w, std::max(plotLeft() + w, plotRight() - w));
        // The label sits at the bottom unless the gain is at or below 0.6 of the minimum. With
        // gainMinDb_ -30 it moves to the top from -18 dB down.
        const float cy = b.gainDb > 0.6f * gainMinDb_ ? heightPx_ - m - h : m + h;
        drawLabel(canvasView_, text, cx, cy, w, h, textColor);
    }
    if (look.hoveredIdle || (look.single && look.inGesture)) {
        formatValueLabel(b.gainDb, b.bandwidth, ctrlHeld_, text);
        const float w = halfWidth(text);
        // The value label sits at the right edge for bands below 5.2 kHz and at the left edge
        // above that, vertically following the band within the plot.
        const float cx = b.frequencyHz < 5200.0f ? plotRight() - w : plotLeft() + w;
        const float cy = std::clamp(y, m + h, std::max(m + h, heightPx_ - m - h));
        drawLabel(canvasView_, text, cx, cy, w, h, textColor);
    }
}

void UIEQControl::drawLabel(const ImageView<ColorRGBA8>& view, const char* text, float cx, float cy, float w, float h,
                            ColorRGBA8 color)
{
    // The backing rectangle is padded by labelInset on each side around the half-width and
    // x-height box.
    const float p = labelInset * layoutScale_;
    canvas_.setFillColor(labelBackColor);
    canvas_.beginPath();
    canvas_.addRect(cx - w - p, cy - h - p, 2.0f * w + 2.0f * p, 2.0f * h + 2.0f * p);
    canvas_.fill();
    // The text is placed in element pixels and drawn into the area's view.
    norix::drawTextCentered(font_, view, text, std::round(cx) - float(canvasClip_.minX),
                            cy - float(canvasClip_.minY), labelFontSize * layoutScale_, 0.0f, color);
}

void UIEQControl::drawCurvePreview()
{
    // The preview dot shows only while both controls are idle and the pointer is inside.
    if (gestureState_ != EqGestureState::idle || otherIsDragged() || pointerX_ == noPointer)
        return;
    const float s = layoutScale_;
    float distance = 0;
    const int column = nearestCurveColumn(float(pointerX_), float(pointerY_), distance);
    const bool freeSlot = std::any_of(bands_.begin(), bands_.end(), [](const Band& b) { return !b.visible; });
    // It appears only within 10 units of the curve, when a free slot exists and no band lies
    // within 18 units, and it marks the curve point that column lookup selects.
    if (distance >= 10.0f * s || !freeSlot || bandNear(float(pointerX_), float(pointerY_), 18.0f * s) >= 0)
        return;
    canvas_.setFillColor(bandActiveColor);
    canvas_.fillCircle(curveX_[size_t(column)], curveY_[size_t(column)], handleRadius * s);
}

ColorRGBA8 UIEQControl::zoneColor(EqZone zone, EqGestureState ownGesture) const
{
    // A zone's own running gesture wins. Otherwise the zone is lit only when hovered while idle
    // with a selection, and no drag is running in the other EQ.
    if (gestureState_ == ownGesture)
        return bandEditColor;
    if (zoneAt(pointerX_, pointerY_) == zone && gestureState_ == EqGestureState::idle && hasSelectedBand() &&
        !otherIsDragged())
        return bandSelectedColor;
    return bandInactiveColor;
}

void UIEQControl::drawZoneIcons()
{
    const float s = layoutScale_;
    // The icons are centred 13.5 units in from the outer edge: left for the sidechain EQ, right
    // for the output EQ.
    const float cx = isSidechain_ ? 13.5f * s : widthPx_ - 13.5f * s;
    const bool selected = hasSelectedBand();
    // Each icon appears only while a band is selected here or while its own gesture runs.
    if (selected || gestureState_ == EqGestureState::gainScale)
        drawScaleIcon(cx, zoneColor(EqZone::scaleGains, EqGestureState::gainScale));
    if (selected || gestureState_ == EqGestureState::deleteZone)
        drawDeleteIcon(cx, zoneColor(EqZone::deleteBands, EqGestureState::deleteZone));
    if (selected || gestureState_ == EqGestureState::copyZone)
        drawCopyIcon(cx, zoneColor(EqZone::copyBands, EqGestureState::copyZone));
}

void UIEQControl::drawScaleIcon(float cx, ColorRGBA8 color)
{
    const float s = layoutScale_;
    const float m = plotMargin * s;
    const float cy = heightPx_ / 2.0f;
    // Two fixed bars sit 15% of the plot height above and below the middle. The arrow reaches from
    // the centre to cy - gk, so at factor 1 its tip meets the upper bar, and it grows or shrinks
    // with the factor.
    const float k = 0.15f * (heightPx_ - 2.0f * m);
    const float gk = gainScaleFactor_ * k;
    canvas_.setFillColor(withAlpha(bandInactiveColor, 100));
    fillThickSegment(canvas_, {cx - 3.25f * s, cy - k}, {cx + 3.25f * s, cy - k}, 1.3f * s);
    fillThickSegment(canvas_, {cx - 3.25f * s, cy + k}, {cx + 3.25f * s, cy + k}, 1.3f * s);
    const CanvasPoint half[] = {{-3.25f * s, -0.805f * gk}, {-0.975f * s, -0.805f * gk}, {-0.975f * s, -0.195f * gk},
                                {-3.25f * s, -0.195f * gk}};
    canvas_.setFillColor(color);
    canvas_.beginPath();
    canvas_.moveTo(cx, cy - gk);
    for (const CanvasPoint& p : half)
        canvas_.lineTo(cx + p.x, cy + p.y);
    canvas_.lineTo(cx, cy);
    for (int i = 3; i >= 0; --i)
        canvas_.lineTo(cx - half[i].x, cy + half[i].y);
    canvas_.fill();
}

void UIEQControl::drawDeleteIcon(float cx, ColorRGBA8 color)
{
    const float s = layoutScale_;
    // Two thin triangles crossing each other, centred 18 units below the top.
    const float cy = 18.0f * s, a = 2.3f * s, b = 4.692f * s;
    canvas_.setFillColor(color);
    canvas_.beginPath();
    canvas_.moveTo(cx - 2 * a, cy - a);
    canvas_.lineTo(cx - a, cy - 2 * a);
    canvas_.lineTo(cx + b, cy + b);
    canvas_.moveTo(cx - 1.75f * a, cy + a);
    canvas_.lineTo(cx - 0.75f * a, cy + 2 * a);
    canvas_.lineTo(cx + b + 0.25f * a, cy - b);
    canvas_.fill();
}

void UIEQControl::drawCopyIcon(float cx, ColorRGBA8 color)
{
    const float s = layoutScale_;
    // A vertical bar 18 units above the bottom, flanked by two arrow heads whose tips point toward
    // it.
    const float cy = heightPx_ - 18.0f * s;
    canvas_.setFillColor(color);
    fillThickSegment(canvas_, {cx, cy + 4.64f * s}, {cx, cy - 4.64f * s}, 2.8f * s);
    fillArrowHead(1.856f * s, cx + 5.336f * s, cy, -1.0f);
    fillArrowHead(1.856f * s, cx - 5.336f * s, cy, 1.0f);
}

void UIEQControl::fillArrowHead(float t, float x, float y, float d)
{
    canvas_.beginPath();
    // The tip lies 1.232·t ahead along d and the base 0.5·t behind: a total of 1.732·t, the height
    // of an equilateral triangle with side 2t.
    canvas_.moveTo(x + 1.2320508f * d * t, y);
    canvas_.lineTo(x - 0.5f * d * t, y - t);
    canvas_.lineTo(x - 0.5f * d * t, y + t);
    canvas_.fill();
}

void UIEQControl::drawRubberBand()
{
    if (gestureState_ != EqGestureState::rubberBand)
        return;
    // Both corners are clamped to the plot plus 9 units, so dragging far outside does not spread
    // the rectangle over the gutter icons.
    const float g = 9.0f * layoutScale_;
    const float m = plotMargin * layoutScale_;
    const auto cx = [&](float x) { return std::clamp(x, plotLeft() - g, plotRight() + g); };
    const auto cy = [&](float y) { return std::clamp(y, m - g, heightPx_ - m + g); };
    const float x0 = cx(rubberStartX_), x1 = cx(rubberEndX_), y0 = cy(rubberStartY_), y1 = cy(rubberEndY_);
    canvas_.setFillColor(rubberBandColor);
    canvas_.beginPath();
    canvas_.addRect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
    canvas_.fill();
}

void UIEQControl::drawHoverOverlay(bool sectionOn)
{
    // The faint overlay covers the plot plus 9 units only when the section is off, this control is
    // hovered, the other EQ is not dragging, and the pointer is outside the scaling zone.
    if (sectionOn || context().hovered != this || otherIsDragged() ||
        zoneAt(pointerX_, pointerY_) == EqZone::scaleGains)
        return;
    const float g = 9.0f * layoutScale_;
    const float m = plotMargin * layoutScale_;
    const float x0 = std::max(0.0f, plotLeft() - g), x1 = std::min(widthPx_, plotRight() + g);
    const float y0 = std::max(0.0f, m - g), y1 = std::min(heightPx_, heightPx_ - m + g);
    canvas_.setFillColor(hoverOverlayColor);
    canvas_.beginPath();
    canvas_.addRect(x0, y0, x1 - x0, y1 - y0);
    canvas_.fill();
}

} // namespace zarn
