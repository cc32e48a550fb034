#pragma once
// UIListenControl: the headphones button for "Listen". A press (any button) toggles it in one
// gesture, alt sets its default; while it is on the icon blinks with blinkPeriod, lit (onColor,
// whatever the pointer does) in the first half of each period. Otherwise the icon shows the
// pointer state: dragged, hovered or offColor. A press restarts the blink with its lit half.
//
// Threads: input and animation [UI thread]; drawing [pool worker] reads "Listen" by an atomic
// load and the blink state as the window thread left it; listener callbacks [any thread] only
// invalidate.
#include "client/parameter_kinds.h"
#include "editor/repainting_element.h"
#include "editor/widget_painting.h"

namespace zarn {

using namespace norix;

class UIListenControl : public RepaintingElement {
public:
    // [UI thread] Listens to the parameter (borrowed; it must outlive the control).
    UIListenControl(UIContext& context, BoolParameter& listenParam);

    ColorRGBA8 onColor{90, 90, 90, 200};
    ColorRGBA8 offColor{65, 65, 65, 200};
    ColorRGBA8 dragColor{255, 255, 0, 255};
    ColorRGBA8 hoverColor{255, 255, 255, 255};
    float blinkPeriod = 0.8f; // seconds

    double blinkPhase() const { return blinkPhase_; }
    bool blinkLit() const { return blinkLit_; }
    // The colour the next paint uses.
    ColorRGBA8 iconColor() const;

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragEnded() override { invalidateAll(DrawLayer::own); }
    void pointerEntered() override { invalidateAll(DrawLayer::own); }
    void pointerLeft() override { invalidateAll(DrawLayer::own); }
    void relayout() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

private:
    void addIconPath();

    WholeElementCanvas canvas_;
    BoolParameter& listenParam_;
    double blinkPhase_ = 0.0;
    bool blinkLit_ = false;
};

} // namespace zarn
