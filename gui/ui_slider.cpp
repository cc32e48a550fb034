/*
 * Draws a vertical fader into the buffered PBR maps and turns presses and drags into edits of one
 * numeric parameter. The three constructors all end in the one taking a NumericParameterRef, which
 * registers the slider as its listener. A drag opens an edit gesture in dragBegan, moves the value
 * in dragMoved through relativeDragTarget and the sticky ends, and closes the gesture in
 * dragEnded. State changes only invalidate; drawBuffered rebuilds the whole picture from the value
 * and the press animation.
 */
#include "gui/ui_slider.h"

#include "graphics/draw.h"
#include "gui/easing.h"
#include "gui/ui_context.h"

#include <algorithm>

namespace norix {

namespace {

// Rounds half up for non-negative x; for negative x the cast truncates towards zero.
int32_t rnd(float x)
{
    return int32_t(x + 0.5f);
}

// Fills the part of rect inside the view.
template <typename P>
void fillClipped(const ImageView<P>& view, const IntRect& rect, P value)
{
    const IntRect r = rect.intersected(view.bounds());
    if (!r.empty())
        fillView(view.cropped(r), value);
}

// Splits the handle's rows into bands that fillVerticalRampL16 ramps between two depths. With top
// 10 and height 20: p = 20, u = 15, v = 25, so twoCrests ramps over rows 10-15, 15-20, 20-25 and
// 25-30, peaking at 15 and 25.
void paintHandleDepth(SliderHandleStyle style, const ImageView<ColorL16>& depth, int32_t left, int32_t width,
                      int32_t top, int32_t height)
{
    const int32_t m = top, h = height;
    const int32_t p = (h + 2 * m) / 2, u = (h + 4 * m + 2) / 4, v = (4 * m + 3 * h + 2) / 4;
    auto band = [&](int32_t from, int32_t to, uint16_t a, uint16_t b) {
        fillVerticalRampL16(depth, {left, from, left + width, to}, ColorL16{a}, ColorL16{b});
    };
    switch (style) {
    case SliderHandleStyle::twoCrests:
        band(m, u, 15000, 65535);
        band(u, p, 65535, 51400);
        band(p, v, 51400, 65535);
        band(v, m + h, 65535, 15000);
        break;
    case SliderHandleStyle::ridge:
        band(m, p, 20000, 50000);
        band(p, m + h, 50000, 20000);
        break;
    case SliderHandleStyle::groove:
        band(m, p, 50000, 20000);
        band(p, m + h, 20000, 50000);
        break;
    case SliderHandleStyle::flat:
        band(m, m + h, 50000, 50000);
        break;
    // SliderHandleStyle::none and any other value leave the handle's depth untouched.
    default:
        break;
    }
}

} // namespace

UISlider::UISlider(UIContext& context, FloatParameter& parameter) : UISlider(context, NumericParameterRef(parameter)) {}

UISlider::UISlider(UIContext& context, IntegerParameter& parameter) : UISlider(context, NumericParameterRef(parameter))
{
}

UISlider::UISlider(UIContext& context, NumericParameterRef parameter)
    : UIBufferedElementPBR(context, ElementFlags::pbrLayer | ElementFlags::animated), parameter_(parameter)
{
    // Value changes from here on reach parameterValueChanged, which only invalidates.
    listenTo(parameter_.parameter(), *this);
}

bool UISlider::isDragged() const
{
    return context().dragged == this;
}

bool UISlider::mouseDown(int32_t, int32_t, PointerButton, bool isDoubleClick, const MouseState& state)
{
    // Alt or a double click resets to the default; either way the press is taken, so returning
    // true lets a drag start.
    if (state.altDown || isDoubleClick)
        parameter_.resetToDefault(context().dragged == this); // inside our own drag: its gesture
    return true;
}

void UISlider::dragBegan()
{
    parameter().openEditGesture();
    invalidateAll(DrawLayer::own);
}

void UISlider::dragEnded()
{
    parameter().closeEditGesture();
    invalidateAll(DrawLayer::own);
    // The next drag starts from the stored value, not from a leftover of this one.
    dragRemainder_ = 0.0f;
    // Otherwise a drag that ended past an end would freeze the next drag until the pointer came
    // back to a height from the previous one.
    sticky_.clear();
}

void UISlider::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, const MouseState& state)
{
    // For an integer parameter, the remainder is the part of the last target that setNormalized
    // did not keep, so several small drags add up to a step instead of each one rounding away.
    const double base = double(dragRemainder_) + parameter_.normalized();
    // At least 1 so a zero-height element does not divide by zero.
    const float height = float(std::max(position().height(), 1));
    const double target = relativeDragTarget(parameter(), base, float(dy) / height, dragSpeedFactor_, state);
    const std::optional<double> v = sticky_.apply(base, target, float(y));
    // A target held back by the sticky ends, or one equal to the start, changes nothing and keeps
    // the remainder.
    if (!v || *v == base)
        return;
    parameter_.setNormalized(*v);
    if (parameter_.integer())
        dragRemainder_ = float(*v - parameter_.normalized());
}

void UISlider::pointerEntered()
{
    invalidateAll(DrawLayer::own);
}

void UISlider::pointerLeft()
{
    invalidateAll(DrawLayer::own);
}

void UISlider::stepAnimation(double dt, double)
{
    // The press animation moves towards 1 while dragged and back towards 0 afterwards; the slider
    // is repainted only while it is still moving.
    if (easeTowards(animation_, isDragged() ? 1.0f : 0.0f, animationSpeed, dt))
        invalidateAll(DrawLayer::own);
}

void UISlider::parameterValueChanged(Parameter&)
{
    invalidateAll(DrawLayer::own);
}

void UISlider::drawBuffered(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                            const ImageView<ColorRGBA8>& material, const ImageView<ColorL8>& diffuseOpacity,
                            const ImageView<ColorL8>& depthOpacity, const ImageView<ColorL8>& materialOpacity)
{
    const int32_t w = diffuse.width, h = diffuse.height;
    // An empty buffer has nothing to draw into.
    if (w <= 0 || h <= 0)
        return;
    const float v = float(parameter_.normalized()), a = animation_;
    const bool dragged = isDragged();
    const int32_t railW = rnd(float(w) * railWidthRatio);
    const int32_t handleW = rnd(float(w) * handleWidthRatio * (1.0f - 0.06f * a));
    const int32_t handleH = rnd(float(h) * handleHeightRatio * (1.0f - 0.12f * a));
    // The rail stops short of each end by half of what the unshrunk handle is taller than the rail
    // is wide. Example w 40, h 100 with the default ratios: railW 8, handleH 25, railMargin =
    // rnd(8.5) = 9, railX 16, railLen 82.
    const int32_t railMargin = std::max(0, rnd(float(rnd(float(h) * handleHeightRatio) - railW) * 0.5f));
    const int32_t railX = rnd(float(w - railW) * 0.5f);
    const int32_t railLen = h - 2 * railMargin;

    if (railLen > 0 && railW > 0) {
        const IntRect rail{railX, railMargin, railX + railW, railMargin + railLen};
        fillClipped(depth, rail, ColorL16{railDepth});
        fillClipped(diffuseOpacity, rail, ColorL8{255});
        fillClipped(depthOpacity, rail, ColorL8{255});
    }
    const float halfHandle = float(handleH) / 2.0f;
    // The track spans the rows the handle's centre can reach: 11 to 90 in the 40 x 100 example.
    fillClipped(diffuse, {railX, int32_t(halfHandle - 1.5f), railX + railW, int32_t(float(h) - halfHandle + 2.5f)},
                trackDiffuse);

    ColorRGBA8 trail = v >= trailOrigin ? trailDiffuse : trailDiffuseBelow;
    // A dragged trail is half again as opaque, capped at 255: 130 becomes 195.
    if (dragged)
        trail.a = uint8_t(std::min(255, trail.a * 3 / 2));
    const float travel = float(h - handleH + 4);
    // Rows of trailOrigin and v on the same scale as the track. In the example, travel 79 gives
    // row 90 for origin 0 and row 50 for v 0.5; min and max let the trail grow either way.
    const int32_t fromRow = int32_t(halfHandle + travel * (1.0f - trailOrigin) - 1.5f);
    const int32_t toRow = int32_t(halfHandle + travel * (1.0f - v) - 1.5f);
    fillClipped(diffuse, {railX, std::min(fromRow, toRow), railX + railW, std::max(fromRow, toRow)}, trail);

    const int32_t left = int32_t(float(w - handleW) / 2.0f + 0.5f);
    // v 1 puts the handle at the top and v 0 at the bottom; in the example, v 0.5 gives top 38.
    const int32_t top = int32_t(float(h - handleH) * (1.0f - v) + 0.5f);
    const IntRect handle{left, top, left + handleW, top + handleH};
    ColorRGBA8 colour = handleDiffuse;
    if (context().hovered == this && !dragged)
        colour.a = uint8_t(std::min(255, colour.a + 50));
    fillClipped(diffuse, handle, colour);
    paintHandleDepth(handleStyle, depth, left, handleW, top, handleH);
    fillClipped(material, handle, handleMaterial);
    fillClipped(diffuseOpacity, handle, ColorL8{255});
    fillClipped(depthOpacity, handle, ColorL8{255});
    fillClipped(materialOpacity, handle, ColorL8{255});
}

} // namespace norix
