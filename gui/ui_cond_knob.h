#pragma once
// UICondKnob: a knob that is active only while up to two other parameters hold given values (see
// gui/conditional_widget.h). While inactive it still works but is drawn in substitute colours:
// with greyWhenInactive its own trail colours turn grey ((r + g + b + 1) >> 2 on each channel,
// alpha kept) and its body darkens to 90 %; otherwise the four inactive colours below are used.
// The dots keep their colours. Optionally a handled click first forces the conditions.
//
// Threads: as UIKnob; condition parameters notify on any thread and only re-evaluate.
#include "gui/conditional_widget.h"
#include "gui/ui_knob.h"

namespace norix {

class UICondKnob : public ConditionalWidget<UIKnob> {
public:
    using ConditionalWidget<UIKnob>::ConditionalWidget;

    bool greyWhenInactive = true;
    bool activateOnClick = false;
    ColorRGBA8 inactiveTrailLit{128, 128, 128, 0};
    ColorRGBA8 inactiveTrailUnlit{128, 128, 128, 0};
    ColorRGBA8 inactiveTrailBelow{128, 128, 128, 0};
    ColorRGBA8 inactiveBodyDiffuse{128, 128, 128, 0};

    // UIKnob's press; a handled one also forces the conditions when activateOnClick is set.
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;

protected:
    PaintColours paintColours() const override;
};

} // namespace norix
