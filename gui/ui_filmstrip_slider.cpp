/*
 * Provides filmstripFrame, which both filmstrip controls use to cut one frame from a scaled strip,
 * and a linear slider that shows the frame for its value. Unlike the knob, relayout resamples the
 * whole strip into scaled_ at once, and each draw picks the frame again from the current value.
 * Drags take the parameter's current value as their base and map movement along the orientation's
 * axis through relativeDragTarget and StickyEnds. Edit gestures open in dragBegan and close in
 * dragEnded.
 */
#include "gui/ui_filmstrip_slider.h"

#include "graphics/resizer.h"
#include "gui/raw_image_blend.h"
#include "gui/ui_context.h"
#include "gui/ui_image_switch.h"

#include <algorithm>
#include <cmath>

namespace norix {

ImageView<const ColorRGBA8> filmstripFrame(const OwnedImage<ColorRGBA8>& strip, int32_t frameCount, int32_t i,
                                           int32_t w, int32_t h)
{
    // The strip must be exactly w x (h x frameCount): w=40, h=120 and 100 frames need 40x12000.
    // The product is taken in 64 bits so it cannot overflow.
    if (frameCount < 1 || w <= 0 || h <= 0 || strip.width() != w || int64_t(strip.height()) != int64_t(h) * frameCount)
        return {};
    // Any index maps to a real frame, so an out-of-range value never reads outside the strip.
    i = std::clamp(i, 0, frameCount - 1);
    return strip.view().cropped({0, i * h, w, (i + 1) * h});
}

// frameHeight_ is fixed here from the source strip; frameCount_ is declared before it, so the
// division uses the clamped count and skips zero.
UIFilmstripSlider::UIFilmstripSlider(UIContext& context, NumericParameterRef parameter,
                                     const OwnedImage<ColorRGBA8>& filmstrip, int32_t frameCount, int32_t orientation)
    : ValueListeningElement(context, ElementFlags::rawLayer),
      orientation_(orientation),
      parameter_(parameter),
      filmstrip_(filmstrip),
      frameCount_(std::max(0, frameCount)),
      frameHeight_(frameCount_ > 0 ? filmstrip.height() / frameCount_ : 0)
{
    listenTo(parameter_.parameter(), *this);
}

int32_t UIFilmstripSlider::frameForValue() const
{
    const float v = float(parameter_.normalized());
    return std::clamp(int32_t(std::round(float(frameCount_ - 1) * v)), 0, std::max(0, frameCount_ - 1));
}

void UIFilmstripSlider::relayout()
{
    const IntRect p = position();
    // Cropping to whole frames drops the leftover bottom rows, so they are not stretched into the
    // last frame.
    const ImageView<const ColorRGBA8> frames =
        frameHeight_ > 0 ? filmstrip_.view().cropped({0, 0, filmstrip_.width(), frameCount_ * frameHeight_})
                         : ImageView<const ColorRGBA8>{};
    // The target height is frameCount element heights, which is what filmstripFrame checks for.
    resamplePicture(context().ownedBlockRef(), frames, p.width(), p.height() * frameCount_, scaled_);
}

bool UIFilmstripSlider::mouseDown(int32_t, int32_t, PointerButton, bool isDoubleClick, const MouseState& state)
{
    // There is no hit test, so every press on the element is taken.
    if (state.altDown || isDoubleClick)
        parameter_.resetToDefault(context().dragged == this); // inside our own drag: its gesture
    return true;
}

void UIFilmstripSlider::dragBegan()
{
    parameter_.parameter().openEditGesture();
    invalidateAll(DrawLayer::own);
}

void UIFilmstripSlider::dragEnded()
{
    parameter_.parameter().closeEditGesture();
    invalidateAll(DrawLayer::own);
    sticky_.clear(); // as the knob: a finished drag never freezes the next one
}

void UIFilmstripSlider::dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state)
{
    if (draggingDisabled_)
        return;
    const IntRect p = position();
    const bool vertical = orientation_ == 0;
    // dx is negated so that both orientations share the sign convention of a vertical dy; the
    // pointer position m is negated to match.
    const float delta = vertical ? float(dy) : -float(dx);
    const float m = vertical ? float(y) : -float(x);
    const float length = float(std::max(vertical ? p.height() : p.width(), 1));
    // The base is the live parameter value, so changes made elsewhere during a drag are continued
    // from.
    const double c = parameter_.normalized();
    const double target = relativeDragTarget(parameter_.parameter(), c, delta / length, dragSpeed_, state);
    const std::optional<double> v = sticky_.apply(c, target, m);
    if (!v)
        return;
    if (*v != c)
        parameter_.setNormalized(*v);
    // Every accepted move repaints, even when the value is unchanged.
    invalidateAll(DrawLayer::own);
}

void UIFilmstripSlider::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const IntRect p = position();
    blendPictureOverLayer(rawMap, filmstripFrame(scaled_, frameCount_, frameForValue(), p.width(), p.height()),
                          dirtyRects);
}

} // namespace norix
