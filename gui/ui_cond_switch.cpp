#include "gui/ui_cond_switch.h"

namespace norix {

UICondSwitch::~UICondSwitch()
{
    conditions_.detach(*this);
}

bool UICondSwitch::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    UIOnOffSwitch::mouseDown(x, y, button, isDoubleClick, state);
    if (activateOnClick)
        conditions_.force();
    return true;
}

bool UICondSwitch::hitTest(int32_t x, int32_t y)
{
    if (lockWhenInactive_ && active() != 1)
        return false;
    return UIOnOffSwitch::hitTest(x, y);
}

void UICondSwitch::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                                const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    if (active() == 1)
        paintPaddle(diffuseMap, depthMap, materialMap, dirtyRects, offDiffuse, onDiffuse);
    else
        paintPaddle(diffuseMap, depthMap, materialMap, dirtyRects, inactiveOffDiffuse, inactiveOnDiffuse);
}

void UICondSwitch::parameterValueChanged(Parameter& parameter)
{
    bool repaint = &parameter == &UIOnOffSwitch::parameter();
    if (conditions_.isCondition(parameter))
        repaint = conditions_.reevaluate() || repaint;
    if (repaint)
        invalidateAll(DrawLayer::own);
}

} // namespace norix
