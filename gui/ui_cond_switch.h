#pragma once
// UICondSwitch: an on/off switch that is active only while up to two other parameters hold given
// values (see gui/conditional_widget.h). While inactive it still toggles but its paddle is drawn
// with inactiveOffDiffuse and inactiveOnDiffuse; optionally a click also forces the conditions.
//
// Threads: as UIOnOffSwitch; condition parameters notify on any thread and only re-evaluate.
#include "gui/conditional_widget.h"
#include "gui/ui_on_off_switch.h"

namespace norix {

class UICondSwitch : public ConditionalWidget<UIOnOffSwitch> {
public:
    using ConditionalWidget<UIOnOffSwitch>::ConditionalWidget;

    bool activateOnClick = false;
    ColorRGBA8 inactiveOnDiffuse{128, 128, 128, 0};
    ColorRGBA8 inactiveOffDiffuse{128, 128, 128, 0};

    // UIOnOffSwitch's toggle, then the conditions are forced when activateOnClick is set.
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
};

} // namespace norix
