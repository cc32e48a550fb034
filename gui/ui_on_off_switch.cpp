/*
 * Binds a two-state rocker to a BoolParameter. Clicks toggle the parameter, and parameter
 * notifications and hover changes repaint. stepAnimation eases animation_ toward the parameter's
 * value. The paint path reads animation_, the hover state and the style fields to fill the
 * paddle's diffuse and material and to rebuild depth with a tilting ramp. paintPaddle takes the
 * colours as arguments, and drawPBRLayer passes the style's off and on colours.
 */
#include "gui/ui_on_off_switch.h"

#include "graphics/draw.h"
#include "gui/easing.h"
#include "gui/ui_context.h"

#include <algorithm>
#include <cmath>

namespace norix {

UIOnOffSwitch::UIOnOffSwitch(UIContext& context, BoolParameter& parameter)
    : UIElement(context, ElementFlags::pbrLayer | ElementFlags::animated), parameter_(parameter)
{
    // Registering here makes parameterValueChanged fire, so a change from any source repaints the
    // switch.
    listenTo(parameter_, *this);
}

IntRect UIOnOffSwitch::paddleRect(int32_t w, int32_t h)
{
    // Rounds to nearest: with w = 25, 0.1 w + 0.5 = 3 and 0.9 w + 0.5 = 23, so the paddle spans x
    // 3 to 23.
    auto at = [](int32_t side, float fraction) { return int32_t(fraction * float(side) + 0.5f); };
    return {at(w, 0.1f), at(h, 0.1f), at(w, 0.9f), at(h, 0.9f)};
}

bool UIOnOffSwitch::mouseDown(int32_t, int32_t, PointerButton, bool isDoubleClick, const MouseState& state)
{
    if (isDoubleClick)
        return true; // its first press already toggled
    // Wraps the single set in one complete edit gesture.
    parameter_.openEditGesture();
    // Alt writes the default even when the value already holds it, so an alt-click can leave the
    // value unchanged.
    parameter_.setFromEditor(state.altDown ? parameter_.defaultValue() : !parameter_.value());
    parameter_.closeEditGesture();
    return true;
}

void UIOnOffSwitch::pointerEntered()
{
    // Hover adds 40 to the paddle's alpha in paintPaddle, so entering and leaving both repaint.
    invalidateAll(DrawLayer::own);
}

void UIOnOffSwitch::pointerLeft()
{
    invalidateAll(DrawLayer::own);
}

void UIOnOffSwitch::parameterValueChanged(Parameter&)
{
    // May run on any thread; it only invalidates, and the tilt catches up in stepAnimation.
    invalidateAll(DrawLayer::own);
}

void UIOnOffSwitch::stepAnimation(double dt, double)
{
    const float target = parameter_.value() ? 1.0f : 0.0f;
    // Repaints only while the eased value still moves, so a settled switch asks for no redraws.
    if (easeTowards(animation_, target, animationSpeed, dt))
        invalidateAll(DrawLayer::own);
}

void UIOnOffSwitch::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                                 const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    paintPaddle(diffuseMap, depthMap, materialMap, dirtyRects, offDiffuse, onDiffuse);
}

void UIOnOffSwitch::paintPaddle(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                                const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects,
                                ColorRGBA8 off, ColorRGBA8 on) const
{
    const float a = animation_;
    const IntRect p = position();
    const IntRect paddle = paddleRect(p.width(), p.height());
    // Truncates: at a = 0.5 between alpha 0 and 200 the paddle alpha is 100, or 140 when
    // highlighted.
    auto mix = [a](uint8_t from, uint8_t to) { return int32_t(float(from) * (1.0f - a) + float(to) * a); };
    UIContext& ui = context();
    const bool highlighted = ui.hovered == this || ui.dragged == this;
    const ColorRGBA8 colour{uint8_t(mix(off.r, on.r)), uint8_t(mix(off.g, on.g)), uint8_t(mix(off.b, on.b)),
                            uint8_t(std::min(255, mix(off.a, on.a) + (highlighted ? 40 : 0)))};
    // e1 and e0 swap ends as a goes from 0 to 1 (by default 30000 to 0 becomes 0 to 30000), which
    // reads as the paddle tilting.
    const ColorL16 e1{uint16_t(lerpFloat(depthLow, depthHigh, a))};
    const ColorL16 e0{uint16_t(lerpFloat(depthHigh, depthLow, a))};

    for (const IntRect& r : dirtyRects) {
        const IntRect inside = paddle.intersected(r);
        for (int32_t y = inside.minY; y < inside.maxY; ++y) {
            std::fill_n(&diffuseMap.at(inside.minX, y), inside.width(), colour);
            std::fill_n(&materialMap.at(inside.minX, y), inside.width(), paddleMaterial);
        }
        // Depth is reset over the whole dirty rectangle, not just the paddle, so baseDepth covers
        // the margin. The ramp works in the cropped view's coordinates, hence the shift by r's
        // corner.
        const ImageView<ColorL16> depth = depthMap.cropped(r);
        for (int32_t y = 0; y < depth.height; ++y)
            std::fill_n(depth.row(y), depth.width, ColorL16{baseDepth});
        const IntRect ramp{paddle.minX - r.minX, paddle.minY - r.minY, paddle.maxX - r.minX, paddle.maxY - r.minY};
        if (orientation == 0)
            fillVerticalRampL16(depth, ramp, e0, e1);
        else
            fillHorizontalRampL16(depth, ramp, e0, e1);
    }
}

} // namespace norix
