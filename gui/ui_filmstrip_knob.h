#pragma once
// UIFilmstripKnob: a rotary control drawn as one frame of a vertical filmstrip, frame
// max(0, roundf((frameCount - 1) v)), laid over the Raw layer with its alpha. Frames are
// resampled lazily, each the first time it is shown after a size change, with the knob's own
// resizer. Input is the knob's: presses on the inscribed disc only, relative vertical drags from
// the value at the press, sticky ends cleared when the drag ends.
//
// Threads: input and relayout [UI thread]; drawing and the lazy resample [pool worker], on the
// knob's own resizer and frame flags; parameterValueChanged [any thread] only invalidates.
#include "graphics/resizer.h"
#include "gui/numeric_parameter.h"
#include "gui/relative_drag.h"
#include "gui/value_listening_element.h"

#include <vector>

namespace norix {

class UIFilmstripKnob : public ValueListeningElement {
public:
    // [UI thread] parameter and filmstrip are borrowed and must outlive the knob. A frame count
    // below 1 shows nothing.
    UIFilmstripKnob(UIContext& context, NumericParameterRef parameter, const OwnedImage<ColorRGBA8>& filmstrip,
                    int32_t frameCount);

    int32_t frameCount() const { return frameCount_; }
    int32_t frameIndex() const { return frameIndex_; }
    float dragValue() const { return dragValue_; }
    float dragSpeed() const { return dragSpeed_; }
    void setDragSpeed(float speed) { dragSpeed_ = speed; }
    void disableDragging() { draggingDisabled_ = true; }
    void resetDragLimits() { sticky_.clear(); }
    // How many frame resamples were made (for tests).
    int32_t resampleCount() const { return resampleCount_; }

    // [pool worker] Chooses the frame of the current value and resamples it when needed.
    void selectFrameForValue();
    void prepareFrame(int32_t i);

    void relayout() override;
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;

private:
    NumericParameterRef parameter_;
    const OwnedImage<ColorRGBA8>& filmstrip_;
    OwnedImage<ColorRGBA8> scaled_;
    int32_t frameCount_;
    int32_t frameIndex_ = 0;
    float dragSpeed_ = 0.25f;
    StickyEnds sticky_;
    float dragValue_ = 0.0f;
    bool draggingDisabled_ = false;
    ImageResizer resizer_;
    std::vector<uint8_t> framePrepared_;
    int32_t resampleCount_ = 0;
};

} // namespace norix
