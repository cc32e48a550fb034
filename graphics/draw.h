#pragma once
// Rectangle fills, depth ramps and the 16-bit rectangle blend that widgets paint their material
// maps with (diffuse and material maps: ColorRGBA8, depth map: ColorL16). Blends are those of
// graphics/blend.h.
//
// Geometry: pixel (x, y) covers the square [x, x + 1) x [y, y + 1); the rectangle fills measure
// coverage over that square, the ramps evaluate at the integer row or column.
//
// Every routine touches only pixels inside its view, whatever the coordinates (off the view,
// negative, huge or NaN): coordinates are limited before any conversion to an integer, NaN
// coordinates or alpha draw nothing and alpha is limited to 0..1. Nothing allocates or locks;
// several threads may draw at once into disjoint views. [any thread]
#include "graphics/image.h"

#include <cstdint>

namespace norix {

// Blends value over the half-open rectangle spanned by two corners given in either order:
// alpha exactly 1 stores the value, otherwise A = trunc(alpha * 65535 + 0.5) and each pixel d
// becomes floor((value * A + d * (65535 - A)) / 65535). Alpha 0 does nothing.
void blendRectL16(const ImageView<ColorL16>& view, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  ColorL16 value, float alpha);

// Anti-aliased rectangle between the corners (x1, y1) and (x2, y2), in either order: edge
// pixels blend with their fractional coverage times alpha, the inside with alpha. A rectangle
// thinner than a pixel blends its one column (row) with its width (height) as coverage.
void fillRectFloatRGBA8(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2,
                        ColorRGBA8 color, float alpha);
void fillRectFloatL16(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2,
                      ColorL16 value, float alpha);

// The same fills for callers that keep the rectangle inside the view. They clip per run rather
// than per pixel, so a rectangle that does reach outside is still cut to the view.
void fillRectFloatRGBA8Unchecked(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2,
                                 ColorRGBA8 color, float alpha);
void fillRectFloatL16Unchecked(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2,
                               ColorL16 value, float alpha);

// Stores values running from top to bottom over rect (clipped to the view): row y gets
// floor((bottom * t + top * (65535 - t)) / 65535), t = trunc((y - minY) / (maxY - minY) * 65535 + 0.5)
// with the bounds of the unclipped rectangle. The first row gets top exactly.
void fillVerticalRampL16(const ImageView<ColorL16>& view, const IntRect& rect, ColorL16 top, ColorL16 bottom);
// The same along x, from left to right.
void fillHorizontalRampL16(const ImageView<ColorL16>& view, const IntRect& rect, ColorL16 left, ColorL16 right);

inline float lerpFloat(float from, float to, float t)
{
    return (1.0f - t) * from + t * to;
}

} // namespace norix
