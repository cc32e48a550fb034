/*
 * Makes the conditional switch: each press toggles through UIOnOffSwitch, and drawing picks the
 * active or the inactive paddle colours from active().
 */
#include "gui/ui_cond_switch.h"

namespace norix {

bool UICondSwitch::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    // The base result is not used; this override reports every press as handled.
    UIOnOffSwitch::mouseDown(x, y, button, isDoubleClick, state);
    if (activateOnClick)
        forceConditions();
    return true;
}

void UICondSwitch::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                                const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    // Any active() value other than 1 counts as inactive.
    if (active() == 1)
        paintPaddle(diffuseMap, depthMap, materialMap, dirtyRects, offDiffuse, onDiffuse);
    else
        paintPaddle(diffuseMap, depthMap, materialMap, dirtyRects, inactiveOffDiffuse, inactiveOnDiffuse);
}

} // namespace norix
