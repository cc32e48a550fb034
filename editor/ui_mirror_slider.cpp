/*
 * Adds mirroring to the raw slider. mouseDown requests it for a right press when a ratio parameter
 * is set, and dragBegan lets MirrorDrag open the linked gesture. Each dragMoved then adds a
 * weighted step to the linked parameter, and dragEnded closes the gesture.
 */
#include "editor/ui_mirror_slider.h"

#include <algorithm>

namespace zarn {

namespace {

constexpr double mirrorFloorDb = -140.0;

} // namespace

UIMirrorSlider::UIMirrorSlider(UIContext& context, FloatParameter& parameter)
    : UIRawSlider(context, parameter, nullptr)
{
}

void UIMirrorSlider::setMirrorMode(FloatParameter* ratioParameter, bool inverseWeight, float mirrorFactor)
{
    ratioParameter_ = ratioParameter;
    inverseWeight_ = inverseWeight;
    mirrorFactor_ = mirrorFactor;
}

bool UIMirrorSlider::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    UIRawSlider::mouseDown(x, y, button, isDoubleClick, state);
    mirror_.request(state.rightDown && ratioParameter_);
    return true;
}

void UIMirrorSlider::dragBegan()
{
    UIRawSlider::dragBegan();
    mirror_.begin(linkedParameter());
}

FloatParameter* UIMirrorSlider::linkedParameter() const
{
    return mirrorSlider_ ? &mirrorSlider_->parameter() : nullptr;
}

double UIMirrorSlider::weight() const
{
    // Ratio 3 gives rho 2, so w = 1 / 3.4 ≈ 0.29 with inverseWeight and 2 / 1.2 + 1 ≈ 2.67
    // without; ratio 1 gives w = 1 either way, and any ratio above 4 weighs as 4.
    const double rho = std::min(ratioParameter_->value(), 4.0) - 1.0;
    return inverseWeight_ ? 1.0 / (1.2 * rho + 1.0) : rho / 1.2 + 1.0;
}

void UIMirrorSlider::dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state)
{
    const double before = parameter().value();
    UIRawSlider::dragMoved(x, y, dx, dy, state);
    const double after = parameter().value();
    if (!mirror_.active())
        return;
    // Going from -20 to -14 dB with factor 1 and w 1 raises the linked value by 6 dB; going from
    // minus infinity to -130 counts as a 10 dB step.
    const double change =
        (std::max(mirrorFloorDb, after) - std::max(mirrorFloorDb, before)) * double(mirrorFactor_) * weight();
    FloatParameter& linked = mirrorSlider_->parameter();
    linked.setFromEditor(linked.value() + change);
}

void UIMirrorSlider::dragEnded()
{
    // A late end from the router after a restarted drag finds mirroring already off.
    UIRawSlider::dragEnded();
    mirror_.end(linkedParameter());
}

} // namespace zarn
