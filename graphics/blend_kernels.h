#pragma once
// Pixel blends of the span blitters, each with a plain scalar reference beside the SSE2 kernel
// (used where the target has SSE2; the results are identical bit for bit).
//
// Per channel, with 16-bit alpha a (0..65535) and colour channel k:
//   blendConstantRun: out = (dst x (65535 - a) >> 16) + (k x a >> 16), one colour and alpha for all.
//   blendQuad:        out = dst + (k x a >> 16) - (dst x a >> 16), colour and alpha per pixel.
// Both results lie between dst and k, so no clamping is needed.
#include "graphics/color.h"

#include <cstdint>

namespace norix {

void blendConstantRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha);
void blendConstantRunScalar(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha);

// Blends lanes pixels (1 to 4) of colours (colour words, r in bits 0-7) with alphas.
void blendQuad(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4]);
void blendQuadScalar(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4]);

} // namespace norix
