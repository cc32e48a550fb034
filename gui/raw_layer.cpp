/*
 * prepareBandedDraw and drawRawLayer both go through ensureScaled, which reuses scaledImage_ while
 * it is marked valid at the requested size. The resample therefore runs once per size change, and
 * each draw only blends the resampled copy into its dirty rectangles.
 */
#include "gui/raw_layer.h"

#include "core/error_log.h"
#include "graphics/resizer.h"
#include "gui/raw_image_blend.h"


namespace norix {

UIRawLayer::UIRawLayer(UIContext& context, const OwnedImage<ColorRGBA8>& image)
    : UIElement(context, ElementFlags::rawLayer), image_(image)
{
}

bool UIRawLayer::hitTest(int32_t, int32_t)
{
    // The layer never claims a point, wherever it lies.
    return false;
}

bool UIRawLayer::ensureScaled(int32_t width, int32_t height)
{
    if (scaledValid_ && scaledImage_.width() == width && scaledImage_.height() == height)
        return true;
    // Cleared before the early returns below, so an empty image, a zero size or a failed resample
    // leaves nothing marked valid, and the next call tries again.
    scaledValid_ = false;
    if (image_.empty() || width <= 0 || height <= 0)
        return false;
    ++resampleCount_;
    // A resizer of its own, freed right after: the scratch is only needed on size changes.
    ImageResizer resizer;
    scaledValid_ = resamplePicture(resizer, image_.view(), width, height, scaledImage_);
    if (!scaledValid_)
        logError("the overlay image could not be resampled");
    return scaledValid_;
}

bool UIRawLayer::prepareBandedDraw(DrawLayer layer)
{
    return layer == DrawLayer::raw && ensureScaled(position().width(), position().height());
}

void UIRawLayer::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const IntRect p = position();
    if (!ensureScaled(p.width(), p.height()))
        return;
    blendPictureOverLayer(rawMap, scaledImage_.view(), dirtyRects);
}

} // namespace norix
