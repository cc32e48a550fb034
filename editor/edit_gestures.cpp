/*
 * Records, per widget press, the parameters whose edit gestures it has opened. They sit in a fixed
 * array of at most 64 pointers, in opening order, so closeAll ends exactly those. openOrTakeOver
 * moves an open gesture between two sets without any open or close reaching the parameter. The
 * editOnce helpers wrap a single set in its own open and close, and editOnceUnlessHeld skips that
 * wrapping when a set already holds the parameter open.
 */
#include "editor/edit_gestures.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zarn {

bool EditGestureSet::open(norix::Parameter& parameter)
{
    // A second open of the same parameter returns true without opening again, so one press gives
    // one begin per parameter.
    if (contains(parameter))
        return true;
    if (count_ == capacity)
        return false;
    open_[count_++] = &parameter;
    parameter.openEditGesture();
    return true;
}

bool EditGestureSet::openOrTakeOver(norix::Parameter& parameter, EditGestureSet& owner)
{
    // Falls back to a plain open when this set is the owner, when the owner holds nothing to take
    // over, or when this set already holds the parameter.
    if (&owner == this || !owner.contains(parameter) || contains(parameter))
        return open(parameter);
    if (count_ == capacity)
        return false;
    // No openEditGesture here: the owner's open gesture carries on, and this set closes it later.
    owner.forget(parameter);
    open_[count_++] = &parameter;
    return true;
}

void EditGestureSet::forget(const norix::Parameter& parameter)
{
    auto* end = open_.begin() + count_;
    auto* at = std::find(open_.begin(), end, &parameter);
    if (at == end)
        return;
    std::copy(at + 1, end, at); // keeps the order the gestures were opened in
    --count_;
}

bool EditGestureSet::contains(const norix::Parameter& parameter) const
{
    return std::find(open_.begin(), open_.begin() + count_, &parameter) != open_.begin() + count_;
}

void EditGestureSet::closeAll()
{
    // Taken out first: a listener that reacts to the close may open new gestures here.
    const std::array<norix::Parameter*, capacity> closing = open_;
    const size_t count = count_;
    // The count is cleared before any close, so a gesture that a listener opens during the loop is
    // kept rather than closed.
    count_ = 0;
    for (size_t i = 0; i < count; ++i)
        closing[i]->closeEditGesture();
}

void editOnce(norix::FloatParameter& parameter, double value)
{
    parameter.openEditGesture();
    parameter.setFromEditor(value);
    parameter.closeEditGesture();
}

void editOnce(norix::BoolParameter& parameter, bool value)
{
    parameter.openEditGesture();
    parameter.setFromEditor(value);
    parameter.closeEditGesture();
}

void editOnce(norix::IntegerParameter& parameter, int32_t value)
{
    parameter.openEditGesture();
    parameter.setFromEditor(value);
    parameter.closeEditGesture();
}

void editOnceUnlessHeld(norix::FloatParameter& parameter, double value, const EditGestureSet& held,
                        const EditGestureSet* alsoHeld)
{
    if (held.contains(parameter) || (alsoHeld && alsoHeld->contains(parameter)))
        parameter.setFromEditor(value);
    else
        editOnce(parameter, value);
}

void throwWrongParameterKind(int32_t index)
{
    throw std::logic_error("parameter " + std::to_string(index) + " is not of the kind the editor binds");
}

} // namespace zarn
