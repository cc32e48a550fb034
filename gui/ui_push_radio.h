#pragma once
// UIPushRadio: buttons that are part of the background art. The widget knows only their
// rectangles (element-local); it sinks the selected one into the depth map (pressDepth, eased),
// lights it in the emissive channel and highlights the hovered one. It serves an IntegerParameter
// (button i sets min + i) or a BoolParameter (button 0 off, 1 on), optionally gated by an enable
// BoolParameter: while that is off no button is lit, though clicks still set the value.
// With two buttons a click on the selected one selects the other.
//
// Depth: the press is added with saturation at 0 and 65535, so a background shallower than the
// press never wraps round to a raised button.
//
// Threads: input and animation [UI thread]; drawing [pool worker] reads the values atomically;
// notifications [any thread] only invalidate.
#include "client/parameter_kinds.h"
#include "gui/value_listening_element.h"

#include <span>
#include <vector>

namespace norix {

class UIPushRadio : public ValueListeningElement {
public:
    // [UI thread] The parameters are borrowed and must outlive the widget; enable may be null.
    UIPushRadio(UIContext& context, IntegerParameter& parameter, int32_t buttonCount, BoolParameter* enable = nullptr);
    UIPushRadio(UIContext& context, BoolParameter& parameter, BoolParameter* enable = nullptr);

    uint8_t hoverEmissive = 20;
    uint8_t selectedEmissive = 60;
    int32_t pressDepth = -40000;
    double animationSpeed = 30.0; // per second

    // [UI thread] One rectangle per button; false (nothing changed) for any other count. The
    // same rectangles again change nothing; others replace them.
    bool setButtonAreas(std::span<const IntRect> areas);
    int32_t buttonCount() const { return buttonCount_; }
    int32_t hoveredButton() const { return hoveredButton_; }
    float pressLevel(int32_t i) const { return pressLevels_[size_t(i)]; }
    const std::vector<IntRect>& clippedAreas() const { return clippedAreas_; }
    // [any thread] The selected button.
    int32_t selectedIndex() const;

    void relayout() override { clipButtonAreas(); }
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void pointerLeft() override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

private:
    UIPushRadio(UIContext& context, Parameter& parameter, IntegerParameter* integer, BoolParameter* boolean,
                int32_t buttonCount, BoolParameter* enable);
    int32_t buttonAt(int32_t x, int32_t y) const;
    void trackHoveredButton(int32_t x, int32_t y);
    void invalidateButton(int32_t i);
    void clipButtonAreas();

    Parameter& parameter_;
    IntegerParameter* integer_;
    BoolParameter* boolean_;
    BoolParameter* enable_;
    int32_t buttonCount_;
    int32_t hoveredButton_ = -1;
    std::vector<IntRect> buttonAreas_;
    std::vector<IntRect> clippedAreas_;
    std::vector<float> pressLevels_;
};

} // namespace norix
