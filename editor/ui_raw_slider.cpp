/*
 * Implements the fader. Geometry maps a normalized value to a point on the track, and pointerValue
 * maps a pointer back to a value, so a press, the ghost and the drawing all use the same mapping.
 * The press opens the parameter's gesture and dragEnded closes it, with DragRestart ending a
 * running drag before a new press. Pointer coordinates and glow are stored by input and animation
 * for the next draw.
 */
#include "editor/ui_raw_slider.h"

#include "editor/edit_gestures.h"
#include "gui/easing.h"

#include <algorithm>

namespace zarn {

// Track geometry in element pixels: value v sits at p0 + v * (p1 - p0).
struct UIRawSlider::Geometry {
    float w, h, cross, inset;
    CanvasPoint p0, p1, halfThickness;

    // Vertical, 20 by 200, circle handle: inset = 0.3 * 20 = 6, so p0 = (10, 194), p1 = (10, 6),
    // and at(0.5) = (10, 100).
    CanvasPoint at(float v) const { return {p0.x + v * (p1.x - p0.x), p0.y + v * (p1.y - p0.y)}; }
};

UIRawSlider::UIRawSlider(UIContext& context, FloatParameter& parameter, BoolParameter* enableParameter)
    : RepaintingElement(context, ElementFlags::rawLayer | ElementFlags::animated),
      parameter_(parameter),
      enableParameter_(enableParameter)
{
    listenTo(parameter_, *this);
    if (enableParameter_)
        listenTo(*enableParameter_, *this);
}

UIRawSlider::Geometry UIRawSlider::geometry() const
{
    const IntRect p = position();
    Geometry g{};
    g.w = float(p.width());
    g.h = float(p.height());
    g.cross = vertical ? g.w : g.h;
    // The inset is the hot handle's half-length along the track (times handleAspect for a
    // rectangle), so a handle at either end stays inside the element.
    g.inset = handleRadiusHot * g.cross * (handleStyle == 1 ? handleAspect : 1.0f);
    if (vertical) {
        g.p0 = {g.w / 2, g.h - g.inset};
        g.p1 = {g.w / 2, g.inset};
        g.halfThickness = {trackThickness * g.w / 2, 0};
    } else {
        g.p0 = {g.inset, g.h / 2};
        g.p1 = {g.w - g.inset, g.h / 2};
        g.halfThickness = {0, trackThickness * g.h / 2};
    }
    return g;
}

namespace {

float pointerValue(bool vertical, float inset, float w, float h, int32_t x, int32_t y)
{
    // y grows downward, so the vertical case is flipped; with h = 200 and inset 6, y = 100 gives 1
    // - 94 / 188 = 0.5. Points beyond the track's ends clamp to 0 or 1.
    const float u = vertical ? 1.0f - (float(y) - inset) / (h - 2 * inset) : (float(x) - inset) / (w - 2 * inset);
    return std::clamp(u, 0.0f, 1.0f);
}

float squaredDistance(CanvasPoint a, CanvasPoint b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

} // namespace

ColorRGBA8 UIRawSlider::stateColor() const
{
    // A switched-off section shows the disabled colour even while the slider is hovered or
    // dragged.
    if (enableParameter_ && !enableParameter_->value())
        return fillColorDisabled;
    return pointerStateColor(*this, fillColorDragged, fillColorHovered, fillColor);
}

bool UIRawSlider::mouseDown(int32_t x, int32_t y, PointerButton, bool isDoubleClick, const MouseState& state)
{
    // Ending a running drag first means the previous gesture closes before this press opens a new
    // one.
    dragRestart_.endRunningDrag(*this);
    pointerX_ = x;
    pointerY_ = y;
    // The section switch gets a gesture of its own, finished before the value's gesture opens.
    if (enableParameter_ && !enableParameter_->value())
        editOnce(*enableParameter_, true);
    parameter_.openEditGesture();
    // The reset stays inside the gesture just opened, so the following drag and the reset close
    // together.
    if (state.altDown || isDoubleClick) {
        parameter_.setFromEditor(parameter_.defaultValue());
        return true;
    }
    const Geometry g = geometry();
    const float u = pointerValue(vertical, g.inset, g.w, g.h, x, y);
    const float grab = jumpRadius * g.cross;
    // With K = 20 the grab radius is 12 px: a press 10 px from the handle keeps the value, one 15
    // px away jumps it.
    if (squaredDistance(g.at(float(parameter_.currentNormalized())), g.at(u)) >= grab * grab)
        parameter_.setFromEditor(parameter_.normalizedToValue(u));
    return true;
}

void UIRawSlider::mouseMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState&)
{
    pointerX_ = x;
    pointerY_ = y;
    invalidateAll(DrawLayer::own);
}

void UIRawSlider::pointerEntered()
{
    invalidateAll(DrawLayer::own);
}

void UIRawSlider::pointerLeft()
{
    // Stores a pointer far off the track; the ghost is drawn only while the slider is hovered
    // anyway.
    pointerX_ = 1000;
    pointerY_ = 1000;
    invalidateAll(DrawLayer::own);
}

void UIRawSlider::dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state)
{
    pointerX_ = x;
    pointerY_ = y;
    const IntRect p = position();
    // The max with 1 keeps a zero-size element from dividing by zero.
    const float w = float(std::max(p.width(), 1)), h = float(std::max(p.height(), 1));
    // m grows towards the value-0 end in both orientations.
    const float displacement = vertical ? float(dy) / h : -float(dx) / w;
    const float m = vertical ? float(y) : w - float(x);
    dragFloatParameter(parameter_, stickyEnds_, displacement, dragSensitivity, m, state);
}

void UIRawSlider::dragEnded()
{
    // An end that DragRestart swallows, the late end of a drag mouseDown already ended, closes no
    // second gesture.
    if (dragRestart_.swallowLateEnd())
        return;
    parameter_.closeEditGesture();
    stickyEnds_.clear();
}

void UIRawSlider::stepAnimation(double dt, double)
{
    const float target = isDraggedElement(*this) || isHoveredElement(*this) ? 1.0f : 0.0f;
    // Repaints only while easeTowards reports that the glow moved, so an idle slider costs no
    // frames.
    if (easeTowards(glow_, target, glowSpeed, dt))
        invalidateAll(DrawLayer::own);
}

void UIRawSlider::paintHandle(const Geometry& g, float along, float radius, ColorRGBA8 color, const ColorRGBA8* band)
{
    const CanvasPoint c = g.at(along);
    const float cx = c.x, cy = c.y, r = radius;
    PathCanvas& canvas = canvas_.canvas();
    if (handleStyle == 0) {
        canvas.setFillColor(color);
        canvas.fillCircle(cx, cy, r);
        return;
    }
    if (handleStyle != 1)
        return;
    // The long side lies along the track: vertical, r = 6, aspect 1.7 gives a 12 wide, 20.4 tall
    // rectangle.
    const float halfW = vertical ? r : handleAspect * r;
    const float halfH = vertical ? handleAspect * r : r;
    canvas.setFillColor(color);
    canvas.beginPath();
    canvas.addRect(cx - halfW, cy - halfH, 2 * halfW, 2 * halfH);
    canvas.fill();
    if (!band)
        return;
    // The band is a strip across the handle's middle; the default fraction 0 makes it zero thick.
    const float bandHalf = handleBandFraction * halfH;
    canvas.setFillColor(*band);
    canvas.beginPath();
    canvas.addRect(cx - halfW, cy - bandHalf, 2 * halfW, 2 * bandHalf);
    canvas.fill();
}

void UIRawSlider::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const Geometry g = geometry();
    const float v = float(parameter_.currentNormalized());
    const float u = pointerValue(vertical, g.inset, g.w, g.h, pointerX_, pointerY_);
    const ColorRGBA8 state = stateColor();
    const bool sectionOff = enableParameter_ && !enableParameter_->value();
    const bool dragged = isDraggedElement(*this);
    const float grab = jumpRadius * g.cross;
    // The ghost appears exactly where a press would jump the value, and never during a drag.
    const bool ghost = isHoveredElement(*this) && !dragged && squaredDistance(g.at(v), g.at(u)) >= grab * grab;
    // Glow 0.5 with idle 0.3, hot 0.4 and K 20 gives radius 7 px.
    const float radius = g.cross * (handleRadiusIdle + (handleRadiusHot - handleRadiusIdle) * glow_);
    const ColorRGBA8 band = dragged ? handleBandColorDragged : handleBandColor;
    const CanvasPoint t = g.halfThickness;
    auto bar = [&](CanvasPoint a, CanvasPoint b, ColorRGBA8 color) {
        fillPolygon(canvas_.canvas(), {{a.x + t.x, a.y + t.y}, {a.x - t.x, a.y - t.y}, {b.x - t.x, b.y - t.y}, {b.x + t.x, b.y + t.y}},
                    color);
    };
    // Paint order puts the track under the value bar and the ghost under the real handle.
    canvas_.paint(rawMap, dirtyRects, [&] {
        bar(g.p0, g.p1, trackColor);
        bar(g.at(fillOrigin), g.at(v), state);
        if (ghost)
            paintHandle(g, u, handleRadiusIdle * g.cross, ghostColor, nullptr);
        paintHandle(g, v, radius, sectionOff ? handleColorDisabled : state, &band);
    });
}

void UIRawSlider::relayout()
{
    canvas_.fit(position().width(), position().height());
}

} // namespace zarn
