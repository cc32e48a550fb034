#pragma once
// UIOnOffSwitch: the two-state rocker bound to a BoolParameter. A click toggles the parameter in
// one complete edit gesture (alt sets the default instead, even when it is already set); the
// paddle's tilt follows the parameter through an eased animation, never the click itself.
//
// Drawing (PBR maps, element-local): the paddle P spans the middle 80 % of the element
// ([trunc(0.1 w + 0.5), trunc(0.9 w + 0.5)) and the same on y). Diffuse and material are written
// inside P only; depth is baseDepth over the whole element, then a ramp over P from e0 (top, or
// left with a non-zero orientation) to e1, with e1 = lerp(depthLow, depthHigh, a) and
// e0 = lerp(depthHigh, depthLow, a) at animation a.
//
// Threads: input, animation and styling [UI thread]; drawing [pool worker] reads the parameter by
// an atomic load; parameterValueChanged [any thread] only invalidates.
#include "client/parameter_kinds.h"
#include "gui/ui_element.h"

#include <cstdint>

namespace norix {

class UIOnOffSwitch : public UIElement, public IParameterListener {
public:
    // [UI thread] Listens to the parameter (borrowed; it must outlive the switch).
    UIOnOffSwitch(UIContext& context, BoolParameter& parameter);

    // --- Style ------------------------------------------------------------------------------------
    ColorRGBA8 offDiffuse{230, 80, 43, 0};
    ColorRGBA8 onDiffuse{230, 80, 43, 200};
    ColorRGBA8 paddleMaterial{192, 10, 128, 255};
    float animationSpeed = 10.0f; // per second
    uint16_t depthLow = 0;
    uint16_t depthHigh = 30000;
    uint16_t baseDepth = 0;
    int32_t orientation = 0; // 0: tilts top to bottom; otherwise left to right

    BoolParameter& parameter() const { return parameter_; }
    // 0 = off, 1 = on.
    float animation() const { return animation_; }
    // The paddle rectangle of a w x h element.
    static IntRect paddleRect(int32_t w, int32_t h);

    // --- UIElement --------------------------------------------------------------------------------
    // Any point, any button: a complete toggle. The second press of a double click (isDoubleClick)
    // is taken but changes nothing, so a double click toggles once.
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void pointerEntered() override;
    void pointerLeft() override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

    // --- IParameterListener -----------------------------------------------------------------------
    void parameterValueChanged(Parameter& parameter) override;
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}

protected:
    // [pool worker] Paints with the given paddle colours in place of offDiffuse and onDiffuse.
    void paintPaddle(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                     const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects,
                     ColorRGBA8 off, ColorRGBA8 on) const;

private:
    BoolParameter& parameter_;
    float animation_ = 0.0f;
};

} // namespace norix
