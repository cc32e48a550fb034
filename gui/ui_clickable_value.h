#pragma once
// UIClickableValue: a dot in the diffuse map (a disc, or a square with shape 1) that sets its
// FloatParameter to one stored value when clicked anywhere in its rectangle (one complete
// gesture). With onlyWhenHovered the dot shows only under the pointer, yet stays clickable.
//
// Threads: input [UI thread]; drawing [pool worker].
#include "client/parameter_kinds.h"
#include "gui/ui_element.h"

namespace norix {

class UIClickableValue : public UIElement {
public:
    // [UI thread] parameter is borrowed and must outlive the widget.
    UIClickableValue(UIContext& context, FloatParameter& parameter, float value);

    ColorRGBA8 color{80, 80, 80, 0};
    ColorRGBA8 hoverColor{80, 255, 80, 100};
    float radius = 3.0f;
    float alpha = 1.0f;
    bool onlyWhenHovered = false;
    int32_t shape = 0; // 0 disc, 1 square, anything else draws nothing

    float value() const { return value_; }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void pointerEntered() override { invalidateAll(DrawLayer::own); }
    void pointerLeft() override { invalidateAll(DrawLayer::own); }
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;

private:
    FloatParameter& parameter_;
    float value_;
};

} // namespace norix
