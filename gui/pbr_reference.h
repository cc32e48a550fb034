#pragma once
// Plain double-precision lighting of PBRCompositor's eight passes, one pixel at a time with exact
// square roots, powers and logarithms: the reference the vector passes are compared with in the
// tests. Not used when drawing.
#include "gui/pbr_compositor.h"

namespace norix::pbr_reference {

// Lights every pixel of area (output coordinates) into output with the passes enabled in
// compositor and its current lights and skybox, as PBRCompositor::lightTiles would. A disabled
// normal pass leaves the normal (0, 0, 1) and curvature 0; a disabled conversion writes nothing.
void lightArea(const PBRCompositor& compositor, const ImageView<ColorRGBA8>& output, const IntRect& area,
               const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material, const Mipmap<ColorL16>& depth);

} // namespace norix::pbr_reference
