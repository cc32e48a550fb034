/*
 * Keeps each buffered element's private images and opacity masks in step with the element's size
 * and stale flag, and blends them into the layer maps over the dirty rectangles. The invalidate
 * overrides raise the flag before passing on to UIElement. The draw methods take the flag, resize
 * and clear the private set when the size changed or the flag was up, let the subclass paint
 * through drawBuffered, and then blend every dirty rectangle clipped to the private size. The
 * blend runs on every call, the repaint only when needed.
 */
#include "gui/buffered_element.h"

#include <algorithm>

namespace norix {

namespace {

// The private images are the element's full size; a rectangle of a view cut at the editor's
// edge can't reach past them.
IntRect insideImage(const IntRect& r, int32_t width, int32_t height)
{
    // The same coordinates index both the layer and the private image. For example, an element of
    // 100 x 50 with dirty (90, -5, 120, 20) blends (90, 0, 100, 20).
    return r.intersected({0, 0, width, height});
}

void blendRGBA(const ImageView<ColorRGBA8>& layer, const OwnedImage<ColorRGBA8>& own,
               const OwnedImage<ColorL8>& opacity, const IntRect& r)
{
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        ColorRGBA8* out = layer.row(y);
        const ColorRGBA8* in = own.row(y);
        const ColorL8* o = opacity.row(y);
        for (int32_t x = r.minX; x < r.maxX; ++x) {
            const uint32_t a = o[x].l;
            // Skipping opacity 0 gives the same result as the blend formula, which yields the
            // layer value there, but without four divisions.
            if (a == 0)
                continue;
            if (a == 255) { // (v 255 + 127) / 255 is v: the inside of a shape is a copy
                out[x] = in[x];
                continue;
            }
            // Each channel rounds to nearest. For example, private 200, layer 100 and opacity 128
            // give (25600 + 12700 + 127) / 255 = 150.
            out[x] = {blendOpacity8(in[x].r, out[x].r, a), blendOpacity8(in[x].g, out[x].g, a),
                      blendOpacity8(in[x].b, out[x].b, a), blendOpacity8(in[x].a, out[x].a, a)};
        }
    }
}

void blendDepth(const ImageView<ColorL16>& layer, const OwnedImage<ColorL16>& own, const OwnedImage<ColorL8>& opacity,
                const IntRect& r)
{
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        ColorL16* out = layer.row(y);
        const ColorL16* in = own.row(y);
        const ColorL8* o = opacity.row(y);
        for (int32_t x = r.minX; x < r.maxX; ++x)
            if (o[x].l != 0)
                out[x].l = blendOpacity16(in[x].l, out[x].l, o[x].l);
    }
}

} // namespace

void UIBufferedElementPBR::invalidateAll(DrawLayer layer)
{
    // The release store pairs with the acq_rel exchange in drawPBRLayer, so the worker that takes
    // the flag also sees what the setter changed before it.
    stale_.store(true, std::memory_order_release);
    UIElement::invalidateAll(layer);
}

void UIBufferedElementPBR::invalidateRect(const IntRect& rect, DrawLayer layer)
{
    stale_.store(true, std::memory_order_release);
    UIElement::invalidateRect(rect, layer);
}

void UIBufferedElementPBR::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                                        const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    const IntRect p = position();
    const int32_t w = p.width(), h = p.height();
    // The flag is cleared before drawing, so an invalidation that arrives during drawBuffered
    // raises it again and is not lost.
    bool redraw = stale_.exchange(false, std::memory_order_acq_rel);
    try {
        // The first call, with empty images, takes this branch unless the element itself is 0 x 0.
        if (diffuse_.width() != w || diffuse_.height() != h) {
            redraw = true;
            // If a resize throws partway through, diffuse_ keeps its old size, so the next call
            // sees the mismatch and resizes the whole set again.
            depth_.resize(w, h);
            material_.resize(w, h);
            diffuseOpacity_.resize(w, h);
            depthOpacity_.resize(w, h);
            materialOpacity_.resize(w, h);
            diffuse_.resize(w, h); // last: its size says the set is complete
        }
        if (redraw) {
            // drawBuffered relies on starting from these cleared values; opacity 0 keeps anything
            // it doesn't paint invisible.
            fillView(diffuseOpacity_.view(), ColorL8{0});
            fillView(depthOpacity_.view(), ColorL8{0});
            fillView(materialOpacity_.view(), ColorL8{0});
            fillView(diffuse_.view(), ColorRGBA8{128, 128, 128, 0});
            fillView(depth_.view(), ColorL16{15000});
            fillView(material_.view(), ColorRGBA8{128, 255, 128, 255});
            drawBuffered(diffuse_.view(), depth_.view(), material_.view(), diffuseOpacity_.view(),
                         depthOpacity_.view(), materialOpacity_.view());
        }
    } catch (...) {
        stale_.store(true, std::memory_order_release); // half-drawn images are drawn again next time
        // The exception propagates, so this frame blends nothing.
        throw;
    }
    // Blending runs even without a redraw, because the layer under the element is repainted each
    // frame and needs the element again.
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = insideImage(dirty, w, h);
        blendRGBA(diffuseMap, diffuse_, diffuseOpacity_, r);
        blendDepth(depthMap, depth_, depthOpacity_, r);
        blendRGBA(materialMap, material_, materialOpacity_, r);
    }
}

void UIBufferedElementRaw::invalidateAll(DrawLayer layer)
{
    stale_.store(true, std::memory_order_release);
    UIElement::invalidateAll(layer);
}

void UIBufferedElementRaw::invalidateRect(const IntRect& rect, DrawLayer layer)
{
    stale_.store(true, std::memory_order_release);
    UIElement::invalidateRect(rect, layer);
}

void UIBufferedElementRaw::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const IntRect p = position();
    const int32_t w = p.width(), h = p.height();
    // Same flag and resize protocol as drawPBRLayer, with the pixels as the image whose size marks
    // the pair complete.
    bool redraw = stale_.exchange(false, std::memory_order_acq_rel);
    try {
        if (pixels_.width() != w || pixels_.height() != h) {
            redraw = true;
            opacity_.resize(w, h);
            pixels_.resize(w, h); // last: its size says the pair is complete
        }
        if (redraw) {
            fillView(opacity_.view(), ColorL8{0});
            // Pixels start as opaque black, but they show only where drawBuffered raises the
            // opacity.
            fillView(pixels_.view(), ColorRGBA8{0, 0, 0, 255});
            drawBuffered(pixels_.view(), opacity_.view());
        }
    } catch (...) {
        stale_.store(true, std::memory_order_release);
        throw;
    }
    for (const IntRect& dirty : dirtyRects)
        blendRGBA(rawMap, pixels_, opacity_, insideImage(dirty, w, h));
}

} // namespace norix
