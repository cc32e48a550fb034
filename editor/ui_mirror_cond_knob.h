#pragma once
// UIMirrorCondKnob: a conditional knob that drives a linked knob while dragged with the right
// button: on every move of such a drag the linked knob's parameter takes this knob's normalized
// value, and a right-button reset (alt or double click) also resets the linked parameter, in a
// gesture of its own. A mirrored drag holds one gesture on the linked parameter from dragBegan to
// dragEnded. A press during the knob's own drag (a right press during a left drag) ends that drag
// first, so gestures never nest; whether the new drag mirrors is settled when it begins. The link is one way per drag: nothing drives back.
//
// Threads: as UIKnob.
#include "editor/drag_restart.h"
#include "editor/mirror_drag.h"
#include "gui/ui_cond_knob.h"

namespace zarn {

using namespace norix;

class UIMirrorCondKnob : public UICondKnob {
public:
    // [UI thread] As UICondKnob.
    using UICondKnob::UICondKnob;

    // [UI thread] Borrowed; it must outlive this knob's drags.
    void setMirrorKnob(UIMirrorCondKnob* knob) { mirrorKnob_ = knob; }
    bool mirroring() const { return mirror_.active(); }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;

private:
    Parameter* linkedParameter() const;

    UIMirrorCondKnob* mirrorKnob_ = nullptr;
    MirrorDrag mirror_;
    DragRestart dragRestart_;
};

} // namespace zarn
