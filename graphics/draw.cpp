#include "graphics/draw.h"

#include "graphics/blend.h"

#include <algorithm>
#include <cmath>

namespace norix {

namespace {

// Per-format blend of one pixel with a weight in 0..full; full stores.
struct Rgba8Ops {
    using Pixel = ColorRGBA8;
    using Value = ColorRGBA8;
    static constexpr uint32_t full = 255;
    static uint32_t weight(float c) { return weight8(c); }
    static void put(Pixel& d, Value v, uint32_t a)
    {
        if (a == full)
            d = v;
        else
            blend8(d, v, a);
    }
};

struct L16Ops {
    using Pixel = ColorL16;
    using Value = ColorL16;
    static constexpr uint32_t full = 65535;
    static uint32_t weight(float c) { return weight16(c); }
    static void put(Pixel& d, Value v, uint32_t a)
    {
        if (a == full)
            d = v;
        else
            blend16(d, v.l, a);
    }
};

// Blends columns [x0, x1) of rows [y0, y1) with one weight, cut to the view; weight 0 skips.
template <typename Ops>
void blendBlock(const ImageView<typename Ops::Pixel>& view, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                typename Ops::Value v, uint32_t a)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, view.width);
    y1 = std::min(y1, view.height);
    if (a == 0 || x0 >= x1 || y0 >= y1)
        return;
    for (int32_t y = y0; y < y1; ++y) {
        typename Ops::Pixel* row = view.row(y);
        if (a == Ops::full) {
            std::fill(row + x0, row + x1, v);
            continue;
        }
        for (int32_t x = x0; x < x1; ++x)
            Ops::put(row[x], v, a);
    }
}

// The rectangle after ordering and limiting: pixel bounds and the coverages of its four edges
// (left and right already times alpha, as the corners take them).
struct RectEdges {
    int32_t ix1, iy1, ix2, iy2;
    float left, top, right, bottom;
};

// Limits a coordinate to [-2, size + 2]: beyond that every pixel it could reach lies outside the
// view, and the float -> int conversion below stays defined.
float limitCoordinate(float v, int32_t size)
{
    return std::clamp(v, -2.0f, float(size) + 2.0f);
}

bool prepareRect(int32_t width, int32_t height, float x1, float y1, float x2, float y2, float g, RectEdges& e)
{
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
        return false;
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    x1 = limitCoordinate(x1, width);
    x2 = limitCoordinate(x2, width);
    y1 = limitCoordinate(y1, height);
    y2 = limitCoordinate(y2, height);
    e.ix1 = int32_t(std::floor(x1));
    e.iy1 = int32_t(std::floor(y1));
    e.ix2 = int32_t(std::floor(x2));
    e.iy2 = int32_t(std::floor(y2));
    e.left = (float(e.ix1) + 1.0f - x1) * g;
    e.top = float(e.iy1) + 1.0f - y1;
    e.right = (x2 - float(e.ix2)) * g;
    e.bottom = y2 - float(e.iy2);
    // Both bounds inside one column (row): that column gets the rectangle's width (height) once,
    // rather than being blended twice with two unrelated edge coverages.
    if (e.ix1 == e.ix2) {
        e.left = (x2 - x1) * g;
        e.right = 0.0f;
    }
    if (e.iy1 == e.iy2) {
        e.top = y2 - y1;
        e.bottom = 0.0f;
    }
    return true;
}

// Limits alpha to 0..1; false when nothing is to be drawn (0 or NaN).
bool prepareAlpha(float& alpha)
{
    if (!(alpha > 0.0f))
        return false;
    alpha = std::min(alpha, 1.0f);
    return true;
}

// Corners, edges, then (unless the caller draws it) the inner part, each cut to the view.
template <typename Ops>
bool fillRectEdges(const ImageView<typename Ops::Pixel>& view, float x1, float y1, float x2, float y2,
                   typename Ops::Value v, float& g, RectEdges& e)
{
    if (!prepareAlpha(g) || view.empty() || !prepareRect(view.width, view.height, x1, y1, x2, y2, g, e))
        return false;
    auto part = [&](int32_t xa, int32_t ya, int32_t xb, int32_t yb, float coverage) {
        blendBlock<Ops>(view, xa, ya, xb, yb, v, Ops::weight(coverage));
    };
    part(e.ix1, e.iy1, e.ix1 + 1, e.iy1 + 1, e.left * e.top);
    part(e.ix1 + 1, e.iy1, e.ix2, e.iy1 + 1, e.top * g);
    part(e.ix2, e.iy1, e.ix2 + 1, e.iy1 + 1, e.top * e.right);
    part(e.ix1, e.iy1 + 1, e.ix1 + 1, e.iy2, e.left);
    part(e.ix2, e.iy1 + 1, e.ix2 + 1, e.iy2, e.right);
    part(e.ix1, e.iy2, e.ix1 + 1, e.iy2 + 1, e.left * e.bottom);
    part(e.ix1 + 1, e.iy2, e.ix2, e.iy2 + 1, e.bottom * g);
    part(e.ix2, e.iy2, e.ix2 + 1, e.iy2 + 1, e.right * e.bottom);
    return true;
}

template <typename Ops>
void fillRectInPlace(const ImageView<typename Ops::Pixel>& view, float x1, float y1, float x2, float y2,
                     typename Ops::Value v, float g)
{
    RectEdges e;
    if (fillRectEdges<Ops>(view, x1, y1, x2, y2, v, g, e))
        blendBlock<Ops>(view, e.ix1 + 1, e.iy1 + 1, e.ix2, e.iy2, v, Ops::weight(g));
}

uint16_t rampValue(int64_t offset, float inverseLength, uint32_t from, uint32_t to)
{
    const uint32_t t = std::min(uint32_t(float(offset) * inverseLength * 65535.0f + 0.5f), 65535u);
    return uint16_t((to * t + from * (65535u - t)) / 65535u);
}

} // namespace

void blendRectL16(const ImageView<ColorL16>& view, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  ColorL16 value, float alpha)
{
    if (!prepareAlpha(alpha))
        return;
    const int32_t minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const int32_t minY = std::min(y1, y2), maxY = std::max(y1, y2);
    if (alpha == 1.0f) {
        blendBlock<L16Ops>(view, minX, minY, maxX, maxY, value, L16Ops::full);
        return;
    }
    // Not weight16(): an alpha just below 1 must still blend, with A = 65535 at most.
    const uint32_t a = uint32_t(alpha * 65535.0f + 0.5f);
    const int32_t cx0 = std::max(minX, 0), cx1 = std::min(maxX, view.width);
    const int32_t cy0 = std::max(minY, 0), cy1 = std::min(maxY, view.height);
    for (int32_t y = cy0; y < cy1; ++y) {
        ColorL16* row = view.row(y);
        for (int32_t x = cx0; x < cx1; ++x)
            blend16(row[x], value.l, a);
    }
}

void fillRectFloatRGBA8(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2,
                        ColorRGBA8 color, float alpha)
{
    fillRectInPlace<Rgba8Ops>(view, x1, y1, x2, y2, color, alpha);
}

void fillRectFloatRGBA8Unchecked(const ImageView<ColorRGBA8>& view, float x1, float y1, float x2, float y2,
                                 ColorRGBA8 color, float alpha)
{
    fillRectInPlace<Rgba8Ops>(view, x1, y1, x2, y2, color, alpha);
}

void fillRectFloatL16(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2, ColorL16 value,
                      float alpha)
{
    RectEdges e;
    if (fillRectEdges<L16Ops>(view, x1, y1, x2, y2, value, alpha, e))
        blendRectL16(view, e.ix1 + 1, e.iy1 + 1, e.ix2, e.iy2, value, alpha);
}

void fillRectFloatL16Unchecked(const ImageView<ColorL16>& view, float x1, float y1, float x2, float y2,
                               ColorL16 value, float alpha)
{
    fillRectInPlace<L16Ops>(view, x1, y1, x2, y2, value, alpha);
}

void fillVerticalRampL16(const ImageView<ColorL16>& view, const IntRect& rect, ColorL16 top, ColorL16 bottom)
{
    if (view.empty() || rect.empty())
        return;
    const IntRect clip = rect.intersected(view.bounds());
    const float inverse = 1.0f / float(int64_t(rect.maxY) - rect.minY);
    for (int32_t y = clip.minY; y < clip.maxY; ++y) {
        const ColorL16 v{rampValue(int64_t(y) - rect.minY, inverse, top.l, bottom.l)};
        ColorL16* row = view.row(y);
        std::fill(row + clip.minX, row + clip.maxX, v);
    }
}

void fillHorizontalRampL16(const ImageView<ColorL16>& view, const IntRect& rect, ColorL16 left, ColorL16 right)
{
    if (view.empty() || rect.empty())
        return;
    const IntRect clip = rect.intersected(view.bounds());
    if (clip.empty())
        return;
    const float inverse = 1.0f / float(int64_t(rect.maxX) - rect.minX);
    ColorL16* first = view.row(clip.minY);
    for (int32_t x = clip.minX; x < clip.maxX; ++x)
        first[x].l = rampValue(int64_t(x) - rect.minX, inverse, left.l, right.l);
    for (int32_t y = clip.minY + 1; y < clip.maxY; ++y)
        std::copy(first + clip.minX, first + clip.maxX, view.row(y) + clip.minX);
}

} // namespace norix
