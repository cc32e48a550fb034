#pragma once
// Lays an RGBA picture over the Raw layer with the picture's own alpha, over dirty rectangles
// only (the image widgets, the raw layer). Both views are element-local and the picture is the
// element's size; rectangles are cut to the smaller of the two. Every byte, alpha included:
//   floor((s * a + d * (255 - a)) / 255), computed as ((s * a + d * (255 - a)) * 32897) >> 23.
// Nothing allocates or locks. [any thread]
#include "graphics/image.h"
#include "graphics/resizer.h"

#include <span>

namespace norix {

void blendPictureOverLayer(const ImageView<ColorRGBA8>& layer, const ImageView<const ColorRGBA8>& picture,
                           std::span<const IntRect> dirtyRects);

// One row of count pixels by the rule above: four pixels per SSE2 step (clear and solid quads
// taken whole), and the plain scalar reference it must match byte for byte.
void blendPictureRow(ColorRGBA8* layer, const ColorRGBA8* picture, int32_t count);
void blendPictureRowScalar(ColorRGBA8* layer, const ColorRGBA8* picture, int32_t count);

// Resamples a picture to w x h (Lanczos-3, sRGB, alpha in channel 3) into `scaled` with the given
// resizer. An empty source or size, or a resample that can't get its scratch, leaves `scaled`
// empty (so nothing uncomputed is ever blended); returns whether it was written.
bool resamplePicture(ImageResizer& resizer, const ImageView<const ColorRGBA8>& source, int32_t w, int32_t h,
                     OwnedImage<ColorRGBA8>& scaled);

} // namespace norix
