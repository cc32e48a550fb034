#include "editor/ui_mirror_cond_knob.h"

#include "editor/edit_gestures.h"

namespace zarn {

namespace {

// Other kinds have no default a knob could set.
void resetParameterToDefault(Parameter& parameter)
{
    if (auto* floating = dynamic_cast<FloatParameter*>(&parameter))
        editOnce(*floating, floating->defaultValue());
    else if (auto* integer = dynamic_cast<IntegerParameter*>(&parameter))
        editOnce(*integer, integer->defaultValue());
}

} // namespace

bool UIMirrorCondKnob::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    mirror_.request(false);
    if (onDisc(x, y))
        dragRestart_.endRunningDrag(*this);
    if (!UICondKnob::mouseDown(x, y, button, isDoubleClick, state))
        return false;
    if (!state.rightDown || !mirrorKnob_)
        return true;
    mirror_.request(true);
    if (state.altDown || isDoubleClick)
        resetParameterToDefault(mirrorKnob_->parameter());
    return true;
}

Parameter* UIMirrorCondKnob::linkedParameter() const
{
    return mirrorKnob_ ? &mirrorKnob_->parameter() : nullptr;
}

void UIMirrorCondKnob::dragBegan()
{
    UICondKnob::dragBegan();
    mirror_.begin(linkedParameter());
}

void UIMirrorCondKnob::dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state)
{
    UICondKnob::dragMoved(x, y, dx, dy, state);
    if (!mirror_.active())
        return;
    // Every move, also one that left this knob's value alone: the linked knob snaps to this one's
    // position on the first move and follows it exactly afterwards.
    if (auto* linked = dynamic_cast<FloatParameter*>(&mirrorKnob_->parameter()))
        linked->setFromEditor(linked->normalizedToValue(float(parameter().currentNormalized())));
}

void UIMirrorCondKnob::dragEnded()
{
    if (dragRestart_.swallowLateEnd())
        return;
    UICondKnob::dragEnded();
    mirror_.end(linkedParameter());
}

} // namespace zarn
