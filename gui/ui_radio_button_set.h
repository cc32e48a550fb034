#pragma once
// UIRadioButtonSet: a vertical column of round buttons on the PBR layer, one per value of an
// IntegerParameter (n = max - min + 1), rows of rowHeight = h / n pixels. A press in row r sets
// min + r in one complete gesture; a press below the last row (or on a set too low to have rows)
// falls through. Each button's light eases towards the selected value; the hovered row that is
// not selected glows a little.
//
// Threads: input and animation [UI thread]; drawing [pool worker] reads the value atomically;
// notifications [any thread] only invalidate.
#include "client/parameter_kinds.h"
#include "gui/value_listening_element.h"

#include <vector>

namespace norix {

class UIRadioButtonSet : public ValueListeningElement {
public:
    // [UI thread] parameter is borrowed and must outlive the set.
    UIRadioButtonSet(UIContext& context, IntegerParameter& parameter);

    uint8_t lightColor[3] = {200, 230, 255};
    float buttonRadius = 5.0f;
    ColorRGBA8 buttonDiffuse{120, 135, 148, 0};
    float animationSpeed = 15.0f; // per second

    int32_t buttonCount() const { return int32_t(lightLevels_.size()); }
    int32_t rowHeight() const;
    float lightLevel(int32_t i) const { return lightLevels_[size_t(i)]; }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void pointerLeft() override { invalidateAll(DrawLayer::own); }
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

private:
    int32_t selected() const { return parameter_.value() - parameter_.minimum(); }

    IntegerParameter& parameter_;
    int32_t hoverY_ = 0;
    std::vector<float> lightLevels_;
};

} // namespace norix
