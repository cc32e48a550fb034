/*
 * Keeps up to two parameter/required-value pairs and derives the widget's active flag from them.
 * add fills a slot through store, which writes the slot's fields first and publishes the parameter
 * pointer last, so a reader on another thread that sees the pointer also sees the rest. store then
 * re-evaluates at once. reevaluate folds allHold into the shared flag by exchange, and force
 * pushes unmet parameters to their required values.
 */
#include "gui/widget_conditions.h"

namespace norix {

bool WidgetConditions::Slot::holds() const
{
    // An empty slot places no condition, so it counts as met.
    if (!parameter.load(std::memory_order_acquire))
        return true;
    // A switch compares as 0 or 1; a filled slot has exactly one of the two typed pointers set, as
    // each add overload passes only one.
    const int32_t current = boolean ? int32_t(boolean->value()) : integer->value();
    return current == value;
}

bool WidgetConditions::add(BoolParameter& parameter, int32_t value)
{
    return store(parameter, &parameter, nullptr, value);
}

bool WidgetConditions::add(IntegerParameter& parameter, int32_t value)
{
    return store(parameter, nullptr, &parameter, value);
}

bool WidgetConditions::store(Parameter& parameter, BoolParameter* boolean, IntegerParameter* integer, int32_t value)
{
    for (Slot& s : slots_) {
        // Relaxed is enough to find a free slot because slots are filled only on the UI thread.
        if (s.parameter.load(std::memory_order_relaxed))
            continue;
        s.boolean = boolean;
        s.integer = integer;
        s.value = value;
        s.parameter.store(&parameter, std::memory_order_release);
        reevaluate();
        return true;
    }
    return false;
}

bool WidgetConditions::isCondition(const Parameter& parameter) const
{
    for (const Slot& s : slots_)
        if (s.parameter.load(std::memory_order_acquire) == &parameter)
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
        Parameter* parameter = s.parameter.load(std::memory_order_relaxed); // written on this thread
        if (!parameter || s.holds())
            continue;
        parameter->openEditGesture();
        if (s.boolean)
            s.boolean->setFromEditor(s.value > 0);
        else
            s.integer->setFromEditor(s.value);
        parameter->closeEditGesture();
    }
}

} // namespace norix
