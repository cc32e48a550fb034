#pragma once
// UIWidthControl: the sidechain width control, two funnels on the Raw layer: the range funnel (the
// whole element narrowing to the bottom) and in front of it the value funnel, whose mouth widens
// with the width up to 200 % and beyond that keeps its mouth and gets shorter (half the height at
// 400 %).
//
// Input (any button, anywhere): a press switches the section on when it is off (a gesture of its
// own), and with alt or a double click resets the width (another gesture of its own); the drag
// that follows is one gesture on the width: moving down narrows, by dragSpeed per element height
// (ten times finer with ctrl or shift, alt snaps to the default). A value pushed past an end stays
// there until the pointer comes back to where the end was reached; the drag's end forgets the
// ends, so the next drag starts live. A press during the control's own drag ends that drag first.
//
// Threads: input [UI thread]; drawing [pool worker] reads both parameters by atomic loads;
// listener callbacks [any thread] only invalidate.
#include "client/parameter_kinds.h"
#include "editor/drag_restart.h"
#include "editor/repainting_element.h"
#include "editor/widget_painting.h"
#include "gui/relative_drag.h"

namespace zarn {

using namespace norix;

class UIWidthControl : public RepaintingElement {
public:
    // [UI thread] Listens to both parameters (borrowed; they must outlive the control).
    UIWidthControl(UIContext& context, FloatParameter& widthParam, BoolParameter& enableParam);

    ColorRGBA8 onColor{90, 90, 90, 200};
    ColorRGBA8 offColor{65, 65, 65, 200};
    ColorRGBA8 dragColor{255, 255, 0, 255};
    ColorRGBA8 hoverColor{255, 255, 255, 255};
    // Value funnel while the section is off: grey, yet lighter than offColor so the width still reads.
    ColorRGBA8 disabledColor{130, 130, 130, 220};
    float dragSpeed = 0.06f; // normalized change per element height

    // The value funnel's top corners (left, right) and its height for a width in percent.
    struct Mouth {
        float left, right, depth;
    };
    Mouth valueMouth(double widthPercent) const;
    const StickyEnds& stickyEnds() const { return stickyEnds_; }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void pointerEntered() override { invalidateAll(DrawLayer::own); }
    void pointerLeft() override { invalidateAll(DrawLayer::own); }
    void relayout() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;

private:
    WholeElementCanvas canvas_;
    FloatParameter& widthParam_;
    BoolParameter& enableParam_;
    StickyEnds stickyEnds_;
    DragRestart dragRestart_;
};

} // namespace zarn
