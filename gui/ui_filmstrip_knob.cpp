/*
 * Draws a rotary control as one frame of a vertically stacked filmstrip, scaled to the element's
 * size. relayout sizes a scaled strip of width x (height x frameCount) and clears the per-frame
 * flags. Each draw picks the frame for the current normalized value and resamples only that frame,
 * which then stays prepared until the next size change. Presses count only inside the knob disc.
 * Drags move dragValue_ from its value at the press and push it to the parameter inside the
 * gesture that dragBegan opens and dragEnded closes.
 */
#include "gui/ui_filmstrip_knob.h"

#include "gui/raw_image_blend.h"
#include "gui/ui_context.h"
#include "gui/ui_filmstrip_slider.h"
#include "gui/ui_knob.h"

#include <algorithm>
#include <cmath>

namespace norix {

// frameCount_ is declared before framePrepared_, so the flag vector is sized from the clamped
// count and a negative count gives no flags.
UIFilmstripKnob::UIFilmstripKnob(UIContext& context, NumericParameterRef parameter,
                                 const OwnedImage<ColorRGBA8>& filmstrip, int32_t frameCount)
    : ValueListeningElement(context, ElementFlags::rawLayer),
      parameter_(parameter),
      filmstrip_(filmstrip),
      frameCount_(std::max(0, frameCount)),
      framePrepared_(size_t(frameCount_), 0)
{
    listenTo(parameter_.parameter(), *this);
}

void UIFilmstripKnob::relayout()
{
    const IntRect p = position();
    // For example, a 48x48 element with 64 frames needs a 48x3072 strip.
    const int32_t w = std::max(0, p.width()), h = std::max(0, p.height()) * frameCount_;
    // An unchanged size keeps the frames already resampled.
    if (scaled_.width() == w && scaled_.height() == h)
        return;
    scaled_.resize(w, h);
    // Pixels scaled for the old size are stale, so every frame must be resampled again before it
    // is drawn.
    std::fill(framePrepared_.begin(), framePrepared_.end(), uint8_t(0));
}

void UIFilmstripKnob::prepareFrame(int32_t i)
{
    if (i < 0 || i >= frameCount_ || framePrepared_[size_t(i)])
        return;
    // Integer division drops the remainder: a 1000-row strip of 64 frames uses 15 rows per frame
    // and ignores the last 40.
    const int32_t sourceHeight = filmstrip_.height() / frameCount_;
    const int32_t h = scaled_.height() / frameCount_;
    if (sourceHeight <= 0 || h <= 0 || scaled_.width() <= 0 || filmstrip_.width() <= 0)
        return;
    const ImageView<const ColorRGBA8> from =
        filmstrip_.view().cropped({0, i * sourceHeight, filmstrip_.width(), (i + 1) * sourceHeight});
    const ImageView<ColorRGBA8> to = scaled_.view().cropped({0, i * h, scaled_.width(), (i + 1) * h});
    // Counts attempts, failed ones included.
    ++resampleCount_;
    // The flag is set only on a nonzero result, so a failed frame stays unprepared and is tried
    // again on the next draw.
    if (resizer_.resizeImageSrgbAlpha(reinterpret_cast<const uint8_t*>(from.pixels), from.width, from.height,
                                      int32_t(from.pitch), reinterpret_cast<uint8_t*>(to.pixels), to.width, to.height,
                                      int32_t(to.pitch), 4, -1, 0, ResizeFilter::lanczos3) != 0)
        framePrepared_[size_t(i)] = 1;
}

void UIFilmstripKnob::selectFrameForValue()
{
    const float v = float(parameter_.normalized());
    // With 64 frames and v = 0.5, round(31.5) gives frame 32; the clamp keeps out-of-range values
    // valid, and with no frames the index stays 0.
    frameIndex_ = std::clamp(int32_t(std::round(float(frameCount_ - 1) * v)), 0, std::max(0, frameCount_ - 1));
    prepareFrame(frameIndex_);
}

bool UIFilmstripKnob::mouseDown(int32_t x, int32_t y, PointerButton, bool isDoubleClick, const MouseState& state)
{
    const IntRect p = position();
    // Returning false leaves presses in the corners untaken.
    if (!UIKnob::insideKnobDisc(p.width(), p.height(), x, y))
        return false;
    if (state.altDown || isDoubleClick)
        parameter_.resetToDefault(context().dragged == this); // inside our own drag: its gesture
    // Later drags are measured from this value, not from the parameter's current one.
    dragValue_ = float(parameter_.normalized());
    return true;
}

void UIFilmstripKnob::dragBegan()
{
    parameter_.parameter().openEditGesture();
    invalidateAll(DrawLayer::own);
}

void UIFilmstripKnob::dragEnded()
{
    parameter_.parameter().closeEditGesture();
    invalidateAll(DrawLayer::own);
    sticky_.clear();
}

void UIFilmstripKnob::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, const MouseState& state)
{
    if (draggingDisabled_)
        return;
    const float height = float(std::max(position().height(), 1));
    // dy is taken as a fraction of the element height, so the same gesture covers the same range
    // at any size.
    const double target = relativeDragTarget(parameter_.parameter(), dragValue_, float(dy) / height, dragSpeed_, state);
    const std::optional<double> v = sticky_.apply(dragValue_, target, float(y));
    // No result from the sticky ends, or no change, sends nothing to the parameter.
    if (!v || float(*v) == dragValue_)
        return;
    parameter_.setNormalized(*v);
    dragValue_ = float(*v);
}

void UIFilmstripKnob::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    selectFrameForValue();
    // With no frames, index 0 equals frameCount_ and the empty flag vector must not be read; an
    // unprepared frame draws nothing.
    if (frameIndex_ >= frameCount_ || !framePrepared_[size_t(frameIndex_)])
        return;
    const IntRect p = position();
    blendPictureOverLayer(rawMap, filmstripFrame(scaled_, frameCount_, frameIndex_, p.width(), p.height()), dirtyRects);
}

} // namespace norix
