/*
 * Both public routines hand forEachInDisc a per-pixel callback that receives the squared distance
 * from the disc centre. forEachInDisc clips the visit box to the area and to the view's own size,
 * then indexes rows in element coordinates. blendDiscRGBA8 normalises its radii and alpha once,
 * before any pixel is visited.
 */
#include "gui/disc_paint.h"

#include "graphics/blend.h"

#include <algorithm>

namespace norix {

namespace {

// The part of area that the bounding square of a disc touches, in element coordinates.
IntRect discBounds(const IntRect& area, float cx, float cy, float radius)
{
    // The negated comparison also rejects a NaN radius. A zero, negative or NaN radius, or a
    // non-finite centre, gives an empty box, so no pixel is visited.
    if (!(radius > 0.0f) || !std::isfinite(cx) || !std::isfinite(cy))
        return {};
    // Clamping to ±1e7 keeps the float-to-int conversion in range for huge centres or radii.
    // Example: cx = 10.5 and radius = 3 give lo = floor(7.5) - 1 = 6 and hi = ceil(13.5) + 2 = 16,
    // so x runs from 6 to 15.
    const float limit = 1.0e7f;
    auto lo = [&](float c) { return int32_t(std::clamp(std::floor(c - radius) - 1.0f, -limit, limit)); };
    auto hi = [&](float c) { return int32_t(std::clamp(std::ceil(c + radius) + 2.0f, -limit, limit)); };
    return IntRect{lo(cx), lo(cy), hi(cx), hi(cy)}.intersected(area);
}

template <typename Pixel, typename Apply>
void forEachInDisc(const ImageView<Pixel>& view, const IntRect& area, float cx, float cy, float radius, Apply apply)
{
    // Intersecting area with the view's extent keeps a view smaller than area from being overrun.
    const IntRect box = discBounds(area.intersected({area.minX, area.minY, area.minX + view.width,
                                                     area.minY + view.height}),
                                   cx, cy, radius);
    for (int32_t y = box.minY; y < box.maxY; ++y) {
        // The row pointer is shifted by -area.minX so that it can be indexed with element x
        // directly.
        Pixel* row = view.row(y - area.minY) - area.minX;
        const float dy = float(y) - cy;
        for (int32_t x = box.minX; x < box.maxX; ++x) {
            const float dx = float(x) - cx;
            apply(row[x], dx * dx + dy * dy);
        }
    }
}

} // namespace

void blendDiscRGBA8(const ImageView<ColorRGBA8>& view, const IntRect& area, float cx, float cy, float inner,
                    float outer, ColorRGBA8 color, float alpha)
{
    outer = std::max(outer, 0.0f);
    // With inner clamped into [0, outer], the ring branch is reached only when inner2 < outer2, so
    // span is never zero there.
    inner = std::clamp(inner, 0.0f, outer);
    alpha = limitUnit(alpha);
    const float inner2 = inner * inner, outer2 = outer * outer;
    const float span = outer2 - inner2;
    // With alpha = 1, core is 255 and inside pixels are copied rather than blended.
    const uint32_t core = uint32_t(255.0f * alpha + 0.5f);
    forEachInDisc(view, area, cx, cy, outer, [&](ColorRGBA8& pixel, float d2) {
        if (d2 < inner2) {
            if (core == 255)
                pixel = color;
            else
                blend8(pixel, color, core);
        } else if (d2 < outer2) {
            // Example: inner 2, outer 4, d2 = 10 gives span 12 and (1 - 6/12) * 255 + 0.5 = 128.
            blend8(pixel, color, uint32_t((1.0f - (d2 - inner2) / span) * 255.0f * alpha + 0.5f));
        }
    });
}

void pullDiscL16(const ImageView<ColorL16>& view, const IntRect& area, float cx, float cy, float radius,
                 uint16_t value)
{
    // r2 is never zero inside the callback, because a non-positive radius leaves the box empty.
    const float r2 = radius * radius;
    forEachInDisc(view, area, cx, cy, radius, [&](ColorL16& pixel, float d2) {
        if (d2 < r2)
            blend16(pixel, value, uint32_t((1.0f - d2 / r2) * 65535.0f + 0.5f));
    });
}

} // namespace norix
