#pragma once
// UIMirrorSlider: a UIRawSlider that, while dragged with the right button, moves its linked
// slider's parameter by the same change in decibels, weighted by the compressor ratio:
//   rho = min(ratio, 4) - 1; w = 1 / (1.2 rho + 1) with inverseWeight, else rho / 1.2 + 1;
//   linked += (max(-140, after) - max(-140, before)) * mirrorFactor * w
// (the -140 floor keeps a value at minus infinity from moving the other by an infinite step).
// A mirrored drag holds one gesture on the linked parameter from dragBegan to dragEnded; which
// drag mirrors is settled when it begins, so a right press during a left drag starts mirroring
// cleanly and never closes a gesture it did not open.
//
// Threads: as UIRawSlider.
#include "editor/mirror_drag.h"
#include "editor/ui_raw_slider.h"

namespace zarn {

class UIMirrorSlider : public UIRawSlider {
public:
    // [UI thread] A slider without a section switch.
    UIMirrorSlider(UIContext& context, FloatParameter& parameter);

    // [UI thread] Both borrowed; they must outlive this slider's drags.
    void setMirrorSlider(UIMirrorSlider* slider) { mirrorSlider_ = slider; }
    void setMirrorMode(FloatParameter* ratioParameter, bool inverseWeight, float mirrorFactor);

    bool mirroring() const { return mirror_.active(); }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;

private:
    FloatParameter* linkedParameter() const;
    double weight() const;

    UIMirrorSlider* mirrorSlider_ = nullptr;
    FloatParameter* ratioParameter_ = nullptr;
    bool inverseWeight_ = false;
    float mirrorFactor_ = std::numeric_limits<float>::quiet_NaN();
    MirrorDrag mirror_;
};

} // namespace zarn
