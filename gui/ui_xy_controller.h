#pragma once
// UIXYController: a pad that sets two FloatParameters at once: the pointer's horizontal position
// in the usable area (margin to W - 1 - margin) is X's normalized value, its vertical position
// (upwards) Y's. It draws a glowing dot at the current values on the Raw layer and, while hovered
// and not dragged, a fainter one under the pointer. A pad whose usable area is empty (narrower or
// lower than its margins) maps every point to the middle and draws the dots there.
//
// A click jumps both values to the point (one complete gesture each); a drag holds both gestures
// open and follows the pointer; alt resets both to their defaults on a click and freezes a drag.
//
// Threads: input [UI thread]; drawing [pool worker] reads the values atomically; notifications
// [any thread] only invalidate.
#include "client/parameter_kinds.h"
#include "gui/value_listening_element.h"

namespace norix {

class UIXYController : public ValueListeningElement {
public:
    // [UI thread] Both parameters are borrowed and must outlive the pad.
    UIXYController(UIContext& context, FloatParameter& parameterX, FloatParameter& parameterY);

    float margin = 4.0f;
    ColorRGBA8 dotColor{220, 220, 255, 0};
    float dotRadius = 3.0f;
    float dotIntensity = 0.75f;

    struct Point {
        float x, y;
    };
    // Pointer position (element-local) to normalized values, each limited to [0, 1].
    Point valuesAt(float x, float y) const;
    // Normalized values to the dot's centre (element-local), inside the usable area.
    Point padPosition(Point values) const;
    bool insidePad(int32_t x, int32_t y) const;

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void pointerLeft() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;

private:
    void setValues(Point values);
    void drawDot(const ImageView<ColorRGBA8>& view, const IntRect& area, Point centre, float intensity) const;

    int32_t pointerX_ = 0, pointerY_ = 0;
    FloatParameter& parameterX_;
    FloatParameter& parameterY_;
};

} // namespace norix
