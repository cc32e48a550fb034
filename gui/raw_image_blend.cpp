#include "gui/raw_image_blend.h"

#include <cstring>

namespace norix {

void blendPictureOverLayer(const ImageView<ColorRGBA8>& layer, const ImageView<const ColorRGBA8>& picture,
                           std::span<const IntRect> dirtyRects)
{
    const IntRect inside = layer.bounds().intersected(picture.bounds());
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(inside);
        for (int32_t y = r.minY; y < r.maxY; ++y) {
            auto* out = reinterpret_cast<uint8_t*>(layer.row(y));
            const auto* in = reinterpret_cast<const uint8_t*>(picture.row(y));
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                const uint32_t a = in[4 * x + 3];
                // Pictures are mostly clear or solid: both ends of the blend are exact shortcuts.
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

bool resamplePicture(ImageResizer& resizer, const ImageView<const ColorRGBA8>& source, int32_t w, int32_t h,
                     OwnedImage<ColorRGBA8>& scaled)
{
    if (source.empty() || w <= 0 || h <= 0) {
        scaled.resize(0, 0);
        return false;
    }
    scaled.resize(w, h);
    const bool done = resizer.resizeImageSrgbAlpha(reinterpret_cast<const uint8_t*>(source.pixels), source.width,
                                                   source.height, int32_t(source.pitch),
                                                   reinterpret_cast<uint8_t*>(scaled.view().pixels), w, h,
                                                   int32_t(scaled.pitch()), 4, 3, 0, ResizeFilter::lanczos3) != 0;
    if (!done)
        scaled.resize(0, 0); // never blend pixels that were not computed
    return done;
}

} // namespace norix
