#include "gui/widget_conditions.h"

namespace norix {

bool WidgetConditions::Slot::holds() const
{
    if (!parameter)
        return true;
    const int32_t current = boolean ? int32_t(boolean->value()) : integer->value();
    return current == value;
}

bool WidgetConditions::add(BoolParameter& parameter, int32_t value, IParameterListener& listener)
{
    return store({&parameter, &parameter, nullptr, value}, listener);
}

bool WidgetConditions::add(IntegerParameter& parameter, int32_t value, IParameterListener& listener)
{
    return store({&parameter, nullptr, &parameter, value}, listener);
}

bool WidgetConditions::store(const Slot& slot, IParameterListener& listener)
{
    for (Slot& s : slots_) {
        if (s.parameter)
            continue;
        s = slot;
        slot.parameter->attachListener(listener);
        reevaluate();
        return true;
    }
    return false;
}

void WidgetConditions::detach(IParameterListener& listener)
{
    for (Slot& s : slots_)
        if (s.parameter)
            s.parameter->detachListener(listener);
}

bool WidgetConditions::isCondition(const Parameter& parameter) const
{
    for (const Slot& s : slots_)
        if (s.parameter == &parameter)
            return true;
    return false;
}

bool WidgetConditions::allHold() const
{
    for (const Slot& s : slots_)
        if (!s.holds())
            return false;
    return true;
}

bool WidgetConditions::reevaluate()
{
    // A thread that read the parameters before another thread's newer change may store after it:
    // whoever stored last looks again, so the stored value always ends up the current one.
    bool changed = false;
    int32_t now;
    do {
        now = allHold() ? 1 : 0;
        changed = (active_.exchange(now, std::memory_order_acq_rel) != now) || changed;
    } while ((allHold() ? 1 : 0) != now);
    return changed;
}

void WidgetConditions::force()
{
    for (const Slot& s : slots_) {
        if (!s.parameter || s.holds())
            continue;
        s.parameter->openEditGesture();
        if (s.boolean)
            s.boolean->setFromEditor(s.value > 0);
        else
            s.integer->setFromEditor(s.value);
        s.parameter->closeEditGesture();
    }
}

} // namespace norix
