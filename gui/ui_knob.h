#pragma once
// UIKnob: the rotary control. Bound to one FloatParameter or IntegerParameter (an EnumParameter
// is an IntegerParameter), it paints itself into the three PBR maps (value trail, body, dots) and
// turns vertical drags into parameter edits inside one edit gesture.
//
// Geometry: the knob square is the largest centred square of the element; H is half its side and
// R = bodyRadius * H the body radius. Angles in the style fields are radians clockwise from twelve
// o'clock; startAngle/endAngle/trailOriginAngle return them in the ring-sector convention of
// graphics/drawex.h (0 points right) by adding 3 pi / 2.
//
// Input (element-local pixels):
//   press    on the disc of radius H only (a corner click falls through); alt or a double click
//            first resets the parameter to its default in a gesture of its own.
//   drag     one gesture from dragBegan to dragEnded. Moving down by the element's height lowers
//            the normalized value by dragSpeed (ten times less with ctrl or shift); alt snaps to
//            the default. A value pushed past 0 or 1 stays there until the pointer comes back to
//            the height at which the end was reached.
//   hover    repaints only when the pointer enters or leaves the disc.
//
// Threads: input, animation and styling [UI thread]; drawing [pool worker] reads the parameter by
// atomic loads only; parameterValueChanged [any thread] only invalidates.
#include "client/parameter_kinds.h"
#include "gui/numeric_parameter.h"
#include "gui/relative_drag.h"
#include "gui/ui_element.h"

#include <cstdint>
#include <limits>

namespace norix {

// Depth shape of the knob body.
enum class KnobBodyStyle : int32_t {
    dish = 0,      // raised rim with a dished centre
    flatBevel = 1, // flat top with a 5-pixel bevel
    dome = 2,
    powerDome = 3, // dome whose fall-off is raised to the power 1.2
    none = 4,      // colour and material only
};

class UIKnob : public UIElement, public IParameterListener {
public:
    // [UI thread] Both make the knob listen to the parameter (borrowed; it must outlive the knob).
    // Other parameter kinds have no constructor: a wrong kind is refused when the code is built.
    UIKnob(UIContext& context, FloatParameter& parameter);
    UIKnob(UIContext& context, IntegerParameter& parameter);

    // --- Style (set by the theme after construction, read at every paint) ---------------------
    float bodyRadius = 0.75f; // fraction of H
    ColorRGBA8 bodyDiffuse{233, 235, 236, 0};
    ColorRGBA8 bodyMaterial{0, 255, 128, 255};
    KnobBodyStyle bodyStyle = KnobBodyStyle::dish;
    int32_t markerCount = 7;
    float markerRadiusMin = 0.127f; // fractions of R
    float markerRadiusMax = 0.127f;
    ColorRGBA8 markerDiffusePressed{255, 140, 220, 215};
    ColorRGBA8 markerDiffuseIdle{255, 140, 220, 40};
    ColorRGBA8 markerMaterial{128, 128, 255, 255};
    float markerDistanceIdle = 0.8f; // fractions of R
    float markerDistancePressed = 0.7f;
    uint16_t markerDepth = 65000;
    bool trailEnabled = true;
    ColorRGBA8 trailDiffuseLit{230, 80, 43, 192};
    ColorRGBA8 trailDiffuseUnlit{150, 40, 20, 8};
    float trailRadiusInner = 0.85f; // fractions of H
    float trailRadiusOuter = 0.97f;
    float trailOffsetX = 0.0f; // fractions of R
    float trailOffsetY = 0.0f;
    float angleMin = -2.356194f;
    float angleTrailOrigin = -2.356194f;
    float angleMax = 2.356194f;
    ColorRGBA8 trailDiffuseBelow{43, 80, 230, 192};
    bool trailUseBelowColour = false;
    float animationSpeed = 40.0f; // per second

    // --- State ----------------------------------------------------------------------------------
    Parameter& parameter() const { return parameter_.parameter(); }
    float pressAnimation() const { return pressAnimation_; }
    bool hovered() const { return hovered_; }
    // The normalized value last read or set: the base of relative dragging.
    float dragValue() const { return dragValue_; }
    float stickyBelowY() const { return stickyEnds_.below(); }
    float stickyAboveY() const { return stickyEnds_.above(); }

    virtual float dragSpeed() const { return dragSpeedFactor_; }
    virtual void setDragSpeed(float speed) { dragSpeedFactor_ = speed; }

    // The knob's hit rule for a w x h element: (x, y) strictly inside the circle inscribed in the
    // largest centred square. Shared with the other rotary widgets.
    static bool insideKnobDisc(int32_t w, int32_t h, int32_t x, int32_t y);

    float startAngle() const;
    float endAngle() const;
    float trailOriginAngle() const;
    // [any thread] The angle of the parameter's current value (ring-sector convention).
    float angleForValue() const;
    void resetDragLimits();

    // --- UIElement ------------------------------------------------------------------------------
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void pointerLeft() override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

    // --- IParameterListener ---------------------------------------------------------------------
    void parameterValueChanged(Parameter& parameter) override;
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}

protected:
    // The colours one paint uses; derived knobs substitute them (without touching the style fields,
    // which the theme owns).
    struct PaintColours {
        ColorRGBA8 trailLit, trailUnlit, trailBelow, body;
    };
    // [pool worker]
    virtual PaintColours paintColours() const;
    // valueAngle: angleForValue read once per paint, so that the trail and the dots agree while
    // another thread moves the parameter.
    void paintArc(const ImageView<ColorRGBA8>& diffuseMap, std::span<const IntRect> dirtyRects,
                  const PaintColours& colours, float valueAngle) const;
    // Knobs that draw their body otherwise (a picture) override it.
    virtual void paintBody(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                           const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects,
                           const PaintColours& colours, float valueAngle) const;
    // Element-local hit rule: strictly inside the disc of radius H.
    bool onDisc(int32_t x, int32_t y) const;
    // [UI thread] Sets the parameter to the default inside a complete gesture.
    void resetToDefault();

    struct Square {
        float centreX, centreY, half; // half = H
    };
    Square square() const;
    static Square squareOf(int32_t w, int32_t h);
    bool isDragged() const;

private:
    UIKnob(UIContext& context, NumericParameterRef parameter);

    NumericParameterRef parameter_;
    float dragSpeedFactor_ = 0.25f;
    float pressAnimation_ = 0.0f;
    bool hovered_ = false;
    StickyEnds stickyEnds_;
    float dragValue_ = 0.0f;
};

} // namespace norix
