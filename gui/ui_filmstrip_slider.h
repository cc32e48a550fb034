#pragma once
// UIFilmstripSlider: a linear control drawn as one frame of a vertical filmstrip (frames stacked
// from the top), chosen by the value: frame roundf((frameCount - 1) v), laid over the Raw layer
// with its alpha. The strip is resampled to element width x (element height x frameCount) on
// every relayout. A press is always taken (alt or a double click reset to the default); drags
// move the value relatively along the orientation's axis (gui/relative_drag.h) and end by
// clearing the sticky limits.
//
// Threads: input and relayout [UI thread]; drawing [pool worker]; parameterValueChanged
// [any thread] only invalidates.
#include "gui/numeric_parameter.h"
#include "gui/relative_drag.h"
#include "gui/value_listening_element.h"

namespace norix {

class UIFilmstripSlider : public ValueListeningElement {
public:
    // [UI thread] parameter and filmstrip are borrowed and must outlive the slider. orientation 0
    // travels vertically (0 at the bottom), any other value horizontally (0 at the left). A
    // frame count below 1 shows nothing.
    UIFilmstripSlider(UIContext& context, NumericParameterRef parameter, const OwnedImage<ColorRGBA8>& filmstrip,
                      int32_t frameCount, int32_t orientation = 0);

    int32_t frameCount() const { return frameCount_; }
    int32_t frameHeight() const { return frameHeight_; }
    // [any thread] The frame the current value shows.
    int32_t frameForValue() const;
    float dragSpeed() const { return dragSpeed_; }
    void setDragSpeed(float speed) { dragSpeed_ = speed; }
    void disableDragging() { draggingDisabled_ = true; }
    void resetDragLimits() { sticky_.clear(); }
    const OwnedImage<ColorRGBA8>& scaledFilmstrip() const { return scaled_; }

    void relayout() override;
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;

private:
    int32_t orientation_;
    NumericParameterRef parameter_;
    const OwnedImage<ColorRGBA8>& filmstrip_;
    OwnedImage<ColorRGBA8> scaled_;
    int32_t frameCount_;
    int32_t frameHeight_;
    float dragSpeed_ = 1.0f;
    StickyEnds sticky_;
    bool draggingDisabled_ = false;
};

// The view of frame i of a strip of frameCount frames of the element's size w x h, or an empty
// view when the strip is not that size (not resampled yet, or no frames).
ImageView<const ColorRGBA8> filmstripFrame(const OwnedImage<ColorRGBA8>& strip, int32_t frameCount, int32_t i,
                                           int32_t w, int32_t h);

} // namespace norix
