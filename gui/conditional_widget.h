#pragma once
// ConditionalWidget<Widget>: what the conditional knob and switch add to their base widget: up to
// two conditions (gui/widget_conditions.h) that decide whether the widget is active, the optional
// lock that makes an inactive widget transparent to clicks, and repainting when the state flips.
// Widget is a parameter-bound widget with parameter() and the IParameterListener interface.
//
// Threads: addCondition and enableInactiveLock [UI thread]; parameterValueChanged [any thread]
// only re-evaluates and invalidates; active [any thread, lock-free].
#include "gui/ui_element.h"
#include "gui/widget_conditions.h"

namespace norix {

template <typename Widget>
class ConditionalWidget : public Widget {
public:
    using Widget::Widget;

    // [UI thread] Adds a condition in the first free slot and re-evaluates; false, with nothing
    // changed, when two conditions are already set. The parameter is borrowed and must outlive
    // the widget.
    bool addCondition(BoolParameter& parameter, int32_t value)
    {
        return listenToCondition(conditions_.add(parameter, value), parameter);
    }
    bool addCondition(IntegerParameter& parameter, int32_t value)
    {
        return listenToCondition(conditions_.add(parameter, value), parameter);
    }
    // [UI thread] An inactive widget stops taking clicks; there is no way back.
    void enableInactiveLock() { lockWhenInactive_ = true; }
    bool lockWhenInactive() const { return lockWhenInactive_; }
    // [any thread] 1 active, 0 inactive, -1 no condition yet (looks and hit-tests as inactive).
    int32_t active() const { return conditions_.active(); }

    bool hitTest(int32_t x, int32_t y) override
    {
        if (lockWhenInactive_ && active() != 1)
            return false;
        return Widget::hitTest(x, y);
    }
    void parameterValueChanged(Parameter& parameter) override
    {
        bool repaint = &parameter == &this->parameter();
        if (conditions_.isCondition(parameter))
            repaint = conditions_.reevaluate() || repaint;
        if (repaint)
            this->invalidateAll(DrawLayer::own);
    }

protected:
    // [UI thread] Sets every unmet condition, each in a gesture of its own.
    void forceConditions() { conditions_.force(); }

private:
    bool listenToCondition(bool added, Parameter& parameter)
    {
        if (added)
            this->listenTo(parameter, *this);
        return added;
    }

    WidgetConditions conditions_;
    bool lockWhenInactive_ = false;
};

} // namespace norix
