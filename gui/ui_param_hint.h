#pragma once
// UIParamHint: a small PBR panel that rises into view while one parameter's edit gesture is open
// and shows "value unit" as the parameter formats them, then fades out holdTime seconds after
// the last animation step that saw the gesture. Changes outside a gesture (host automation)
// never show it. A gesture that opens and closes between two animation steps still shows.
//
// Drawing (W x H, visibility t): a = min(1, 2t) raises a box from the bottom (top = H (1 - a));
// b = max(0, 2t - 1) grows the inner panel from 80 % to the full element and lights it and the
// text; all three opacities are trunc(255 a + 0.5) over the whole element.
//
// Threads: the listener methods [any thread] touch only atomic flags; stepAnimation composes the
// text [UI thread]; drawing [pool worker] holds the font's lock for the text.
#include "client/parameter.h"
#include "graphics/font.h"
#include "gui/buffered_element.h"

#include <atomic>
#include <limits>
#include <string_view>

namespace norix {

class UIParamHint : public UIBufferedElementPBR, public IParameterListener {
public:
    static constexpr size_t textCapacity = 256;
    static constexpr size_t valueCapacity = 128;

    // [UI thread] font and parameter are borrowed and must outlive the hint.
    UIParamHint(UIContext& context, Font& font, Parameter& parameter);

    // --- Style ------------------------------------------------------------------------------------
    double fadeInTime = 0.15;
    double fadeOutTime = 0.3;
    double holdTime = 0.85;
    float textSize = 9.5f;
    ColorRGBA8 boxDiffuse{90, 90, 90, 0};
    ColorRGBA8 textColorStart{90, 90, 90, 0};
    ColorRGBA8 textColorEnd{42, 42, 42, 0};
    ColorRGBA8 panelDiffuseStart{90, 90, 90, 0};
    ColorRGBA8 panelDiffuseEnd{245, 245, 245, 30};
    ColorRGBA8 panelMaterial{0, 255, 192, 255};
    ColorRGBA8 shadeMaterial{155, 240, 69, 255};
    float shadeAlpha = 0.05f;
    uint16_t panelDepthStart = 0;
    uint16_t panelDepthEnd = 50000;

    float visibility() const { return visibility_; }
    void setVisibility(float visibility) { visibility_ = visibility; }
    std::string_view hintText() const { return {textBuffer_, textLength_}; }
    // [UI thread] Writes "value unit" into the text buffer (cut at its end) and returns it.
    std::string_view composeHintText();

    void stepAnimation(double dt, double time) override;

    void parameterValueChanged(Parameter& parameter) override;
    void parameterEditBegan(Parameter& parameter) override;
    void parameterEditEnded(Parameter& parameter) override;

protected:
    void drawBuffered(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const ImageView<ColorL8>& diffuseOpacity,
                      const ImageView<ColorL8>& depthOpacity, const ImageView<ColorL8>& materialOpacity) override;

private:
    void drawText(const ImageView<ColorRGBA8>& panel, float fullWidth, float fullHeight, float scale, float b);

    Parameter& parameter_;
    Font& font_;
    std::atomic<bool> editing_{false};
    std::atomic<bool> changed_{false};
    std::atomic<bool> began_{false}; // a gesture opened since the last step (it may be closed already)
    float visibility_ = 0.0f;
    double timeSinceEdit_ = std::numeric_limits<double>::infinity();
    char textBuffer_[textCapacity] = {};
    size_t textLength_ = 0;
};

} // namespace norix
