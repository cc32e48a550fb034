#pragma once
// Disc blends on element-local coordinates for the widgets' material maps. The view covers the
// element-local rectangle `area` (a dirty rectangle); distances are measured from the integer
// pixel positions in element coordinates, so drawing any part of an element gives exactly the
// pixels of the same part of a whole draw. Only the disc's bounding square (widened by a pixel)
// inside `area` is visited. Nothing allocates or locks. [any thread]
#include "graphics/image.h"

#include <cmath>

namespace norix {

// Pixels with d^2 < inner^2 take the colour (all four bytes); between inner^2 and outer^2 they
// blend with weight trunc((1 - (d^2 - inner^2) / (outer^2 - inner^2)) * 255 + 0.5). Radii below
// 0 count as 0 and an inner radius beyond the outer one as the outer one, so nothing is painted
// outside the outer radius. With alpha below 1 both weights are trunc(... * 255 * alpha + 0.5)
// and the inside blends with trunc(255 * alpha + 0.5) rather than taking the colour.
void blendDiscRGBA8(const ImageView<ColorRGBA8>& view, const IntRect& area, float cx, float cy, float inner,
                    float outer, ColorRGBA8 color, float alpha = 1.0f);

// Pulls every pixel with d^2 < radius^2 towards value with weight w = trunc((1 - d^2 / radius^2)
// * 65535 + 0.5): depth = trunc((depth * (65535 - w) + value * w) / 65535).
void pullDiscL16(const ImageView<ColorL16>& view, const IntRect& area, float cx, float cy, float radius,
                 uint16_t value);

// Shape centres that are not whole or half pixels are kept on a 1/256-pixel grid: subtracting a
// dirty rectangle's integer corner from them is then exact, which keeps partial draws identical
// to whole ones for the shape routines that take view coordinates.
inline float onSubpixelGrid(float v)
{
    return std::round(v * 256.0f) / 256.0f;
}

} // namespace norix
