#pragma once
// Discs and ring sectors for the material maps (knob bodies, radio buttons, value arcs). Shapes
// are evaluated at the integer pixel positions; only the shape's bounding box is visited.
//
// Like graphics/draw.h: pixels outside the view are never touched whatever the arguments (NaN
// arguments draw nothing, negative radii count as 0, alpha is limited to 0..1), nothing
// allocates or locks. [any thread]
#include "graphics/image.h"

namespace norix {

// Disc around (cx, cy): weight alpha inside innerRadius, falling linearly in squared distance to
// 0 at outerRadius; each pixel becomes trunc((value * w + old * (65535 - w)) / 65535) with
// w = trunc(weight * 65535 + 0.5). An inner radius at or beyond the outer one draws a hard disc
// of the inner radius.
void fillSoftDiscL16(const ImageView<ColorL16>& view, float cx, float cy, float innerRadius, float outerRadius,
                     ColorL16 value, float alpha);
// The same with the fall-off u = (d^2 - inner^2) / (outer^2 - inner^2) raised to the power 1.2.
void fillPowDiscL16(const ImageView<ColorL16>& view, float cx, float cy, float innerRadius, float outerRadius,
                    ColorL16 value, float alpha);

// Anti-aliased ring sector between the radii, from startAngle to endAngle (radians; 0 points
// right and angles grow clockwise on screen since y runs down). An end before the start wraps
// through 2 pi; equal angles draw nothing. Coverage is radial (one-pixel ramps at both radii)
// times angular (one pixel of arc at both ends); all four bytes blend with it, so the colour's
// alpha byte is blended like the others rather than used as opacity.
void fillAnnularSectorRGBA8(const ImageView<ColorRGBA8>& view, float cx, float cy, float innerRadius,
                            float outerRadius, float startAngle, float endAngle, ColorRGBA8 color);

} // namespace norix
