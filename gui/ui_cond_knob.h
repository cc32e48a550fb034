#pragma once
// UICondKnob: a knob that is active only while up to two other parameters hold given values (see
// gui/widget_conditions.h). While inactive it still works but is drawn in substitute colours:
// with greyWhenInactive its own trail colours turn grey ((r + g + b + 1) >> 2 on each channel,
// alpha kept) and its body darkens to 90 %; otherwise the four inactive colours below are used.
// The dots keep their colours. Optionally a handled click first forces the conditions, and an
// inactive knob can be made transparent to clicks.
//
// Threads: as UIKnob; condition parameters notify on any thread and only re-evaluate.
#include "gui/ui_knob.h"
#include "gui/widget_conditions.h"

namespace norix {

class UICondKnob : public UIKnob {
public:
    using UIKnob::UIKnob;
    ~UICondKnob() override;

    bool greyWhenInactive = true;
    bool activateOnClick = false;
    ColorRGBA8 inactiveTrailLit{128, 128, 128, 0};
    ColorRGBA8 inactiveTrailUnlit{128, 128, 128, 0};
    ColorRGBA8 inactiveTrailBelow{128, 128, 128, 0};
    ColorRGBA8 inactiveBodyDiffuse{128, 128, 128, 0};

    // [UI thread] Adds a condition in the first free slot and re-evaluates; false, with nothing
    // changed, when two conditions are already set. The parameter is borrowed.
    bool addCondition(BoolParameter& parameter, int32_t value) { return conditions_.add(parameter, value, *this); }
    bool addCondition(IntegerParameter& parameter, int32_t value)
    {
        return conditions_.add(parameter, value, *this);
    }
    // [UI thread] There is no way back.
    void enableInactiveLock() { lockWhenInactive_ = true; }
    bool lockWhenInactive() const { return lockWhenInactive_; }
    // [any thread] 1 active, 0 inactive, -1 no condition yet.
    int32_t active() const { return conditions_.active(); }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    bool hitTest(int32_t x, int32_t y) override;
    void parameterValueChanged(Parameter& parameter) override;

protected:
    PaintColours paintColours() const override;

private:
    WidgetConditions conditions_;
    bool lockWhenInactive_ = false;
};

} // namespace norix
