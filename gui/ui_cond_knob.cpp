#include "gui/ui_cond_knob.h"

namespace norix {

namespace {

ColorRGBA8 grey(ColorRGBA8 c)
{
    const uint8_t l = uint8_t((c.r + c.g + c.b + 1) >> 2);
    return {l, l, l, c.a};
}

ColorRGBA8 darkened(ColorRGBA8 c)
{
    return {uint8_t(float(c.r) * 0.9f), uint8_t(float(c.g) * 0.9f), uint8_t(float(c.b) * 0.9f), c.a};
}

} // namespace

UICondKnob::~UICondKnob()
{
    conditions_.detach(*this);
}

bool UICondKnob::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    const bool handled = UIKnob::mouseDown(x, y, button, isDoubleClick, state);
    if (handled && activateOnClick)
        conditions_.force();
    return handled;
}

bool UICondKnob::hitTest(int32_t x, int32_t y)
{
    if (lockWhenInactive_ && active() != 1)
        return false;
    return UIKnob::hitTest(x, y);
}

void UICondKnob::parameterValueChanged(Parameter& parameter)
{
    bool repaint = &parameter == &UIKnob::parameter();
    if (conditions_.isCondition(parameter))
        repaint = conditions_.reevaluate() || repaint;
    if (repaint)
        invalidateAll(DrawLayer::own);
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
