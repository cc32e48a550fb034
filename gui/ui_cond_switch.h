#pragma once
// UICondSwitch: an on/off switch that is active only while up to two other parameters hold given
// values (see gui/widget_conditions.h). While inactive it still toggles but its paddle is drawn
// with inactiveOffDiffuse and inactiveOnDiffuse; optionally a click also forces the conditions,
// and an inactive switch can be made transparent to clicks.
//
// Threads: as UIOnOffSwitch; condition parameters notify on any thread and only re-evaluate.
#include "gui/ui_on_off_switch.h"
#include "gui/widget_conditions.h"

namespace norix {

class UICondSwitch : public UIOnOffSwitch {
public:
    using UIOnOffSwitch::UIOnOffSwitch;
    ~UICondSwitch() override;

    bool activateOnClick = false;
    ColorRGBA8 inactiveOnDiffuse{128, 128, 128, 0};
    ColorRGBA8 inactiveOffDiffuse{128, 128, 128, 0};

    // [UI thread] As UICondKnob::addCondition.
    bool addCondition(BoolParameter& parameter, int32_t value) { return conditions_.add(parameter, value, *this); }
    bool addCondition(IntegerParameter& parameter, int32_t value)
    {
        return conditions_.add(parameter, value, *this);
    }
    void enableInactiveLock() { lockWhenInactive_ = true; }
    bool lockWhenInactive() const { return lockWhenInactive_; }
    int32_t active() const { return conditions_.active(); }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    bool hitTest(int32_t x, int32_t y) override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    void parameterValueChanged(Parameter& parameter) override;

private:
    WidgetConditions conditions_;
    bool lockWhenInactive_ = false;
};

} // namespace norix
