#pragma once
// The three span blitters of the path canvas and the states they read. Each has the SpanBlitter
// signature (coverage_rasterizer.h) and walks a row as coverage_walk.h describes, blending into a
// ColorRGBA8 view with 16-bit fixed-point alpha; nothing outside the view is read or written.
//
// Every pixel's result is a function of its own coverage sum v (and, for gradients, its column and
// row) alone: runs and processed cells use one rule, so drawing any part of a view gives exactly
// the pixels of the same part of a whole draw.
//   cov = min(2|v|, 65535).
// Solid colour k with alpha A = k.a x 256: an opaque colour at cov >= 65281 is stored as it is;
//   otherwise a = (cov x A) >> 16, out = dst + (k x a >> 16) - (dst x a >> 16) (below cov 256 that
//   is dst, so such runs are skipped).
// Gradients: the colour K comes from the gradient's table at index trunc(t), t limited to 0..255
// (not-a-number counts as 0), and every pixel blends as the solid rule with K (no opaque store).
//   linear:     t = (x - originX) axisX + (y - originY) axisY, computed per cell, plus axisX per lane;
//   elliptical: t = sqrt(u^2 + w^2), u as the linear t, w the same along (crossX, crossY).
// x and y are the integer column and row (the pixel's top-left corner). Only the columns
// [minX, maxX) of the view are written.
//
// Ownership: states borrow the view and the gradient. Threads: the drawing thread of one canvas.
#include "graphics/gradient.h"
#include "graphics/image.h"

#include <cstdint>

namespace norix {

struct SolidFillState {
    ImageView<ColorRGBA8> target;
    uint32_t colorWord = 0xFF000000;
    uint16_t alpha16 = 255 * 256;              // colour alpha x 256
    int32_t minX = 0, maxX = 0;                // columns written; make() gives the view's width

    static SolidFillState make(const ImageView<ColorRGBA8>& target, ColorRGBA8 color);
};

struct GradientFillState {
    ImageView<ColorRGBA8> target;
    Gradient* gradient = nullptr;
    float originX = 0, originY = 0;
    float axisX = 0, axisY = 0;   // table index per pixel along x and y
    float crossX = 0, crossY = 0; // elliptical only
    int32_t minX = 0, maxX = 0;   // columns written; make*() give the view's width

    static GradientFillState makeLinear(const ImageView<ColorRGBA8>& target, CanvasGradient& g);
    static GradientFillState makeElliptical(const ImageView<ColorRGBA8>& target, CanvasGradient& g);
};

// context: SolidFillState.
void blitSolidColorSpan(void* context, int32_t* coverage, const uint64_t* touchedCells,
                        int32_t spanStart, int32_t spanEnd, int32_t y);
// context: GradientFillState.
void blitLinearGradientSpan(void* context, int32_t* coverage, const uint64_t* touchedCells,
                            int32_t spanStart, int32_t spanEnd, int32_t y);
void blitEllipticalGradientSpan(void* context, int32_t* coverage, const uint64_t* touchedCells,
                                int32_t spanStart, int32_t spanEnd, int32_t y);

// Table index for a gradient parameter: trunc(t) within 0..255; not-a-number gives 0.
inline int32_t gradientIndex(float t)
{
    t = t > 0.0f ? t : 0.0f; // not-a-number fails the test too
    t = t < 255.0f ? t : 255.0f;
    return static_cast<int32_t>(t);
}

} // namespace norix
