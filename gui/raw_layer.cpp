#include "gui/raw_layer.h"

#include "core/error_log.h"
#include "graphics/resizer.h"

#include <cstring>

namespace norix {

UIRawLayer::UIRawLayer(UIContext& context, const OwnedImage<ColorRGBA8>& image)
    : UIElement(context, ElementFlags::rawLayer), image_(image)
{
}

bool UIRawLayer::hitTest(int32_t, int32_t)
{
    return false;
}

bool UIRawLayer::ensureScaled(int32_t width, int32_t height)
{
    if (scaledValid_ && scaledImage_.width() == width && scaledImage_.height() == height)
        return true;
    scaledValid_ = false;
    if (image_.empty() || width <= 0 || height <= 0)
        return false;
    scaledImage_.resize(width, height);
    ++resampleCount_;
    // A resizer of its own, freed right after: the scratch is only needed on size changes.
    ImageResizer resizer;
    const auto* input = reinterpret_cast<const uint8_t*>(image_.pixels());
    auto* output = reinterpret_cast<uint8_t*>(scaledImage_.pixels());
    scaledValid_ = resizer.resizeImageSrgbAlpha(input, image_.width(), image_.height(), image_.pitch(), output, width,
                                                height, scaledImage_.pitch(), 4, 3, 0, ResizeFilter::lanczos3) != 0;
    if (!scaledValid_)
        logError("the overlay image could not be resampled");
    return scaledValid_;
}

void UIRawLayer::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const IntRect p = position();
    if (!ensureScaled(p.width(), p.height()))
        return;
    const IntRect inside{0, 0, scaledImage_.width(), scaledImage_.height()};
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(inside);
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            auto* out = reinterpret_cast<uint8_t*>(rawMap.row(y));
            const auto* in = reinterpret_cast<const uint8_t*>(scaledImage_.row(y));
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                const uint32_t a = in[4 * x + 3];
                // Overlays are mostly clear or solid: both ends of the blend are exact shortcuts.
                if (a == 0)
                    continue;
                if (a == 255) {
                    std::memcpy(out + 4 * x, in + 4 * x, 4);
                    continue;
                }
                for (int c = 0; c < 4; ++c) {
                    uint8_t& d = out[4 * x + c];
                    d = uint8_t(((in[4 * x + c] * a + d * (255 - a)) * 32897u) >> 23);
                }
            }
        }
    }
}

} // namespace norix
