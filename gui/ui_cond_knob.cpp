/*
 * Gives the conditional knob its inactive look and its optional click-to-activate. paintColours
 * keeps UIKnob's colours only while active() is 1; otherwise it substitutes grey or fixed colours.
 * mouseDown lets UIKnob handle the press first.
 */
#include "gui/ui_cond_knob.h"

namespace norix {

namespace {

ColorRGBA8 grey(ColorRGBA8 c)
{
    // The three channels are summed and divided by 4, not 3, so the grey is also darker: (200,
    // 100, 60) gives 361 >> 2 = 90.
    const uint8_t l = uint8_t((c.r + c.g + c.b + 1) >> 2);
    return {l, l, l, c.a};
}

ColorRGBA8 darkened(ColorRGBA8 c)
{
    // Each channel is truncated, so 255 becomes 229.
    return {uint8_t(float(c.r) * 0.9f), uint8_t(float(c.g) * 0.9f), uint8_t(float(c.b) * 0.9f), c.a};
}

} // namespace

bool UICondKnob::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    const bool handled = UIKnob::mouseDown(x, y, button, isDoubleClick, state);
    // Only a press that UIKnob handled forces the conditions, so a press that misses the knob
    // changes nothing.
    if (handled && activateOnClick)
        forceConditions();
    return handled;
}

UICondKnob::PaintColours UICondKnob::paintColours() const
{
    const PaintColours own = UIKnob::paintColours();
    if (active() == 1)
        return own;
    if (greyWhenInactive)
        return {grey(own.trailLit), grey(own.trailUnlit), grey(own.trailBelow), darkened(own.body)};
    return {inactiveTrailLit, inactiveTrailUnlit, inactiveTrailBelow, inactiveBodyDiffuse};
}

} // namespace norix
