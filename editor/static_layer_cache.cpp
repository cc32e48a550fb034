/*
 * Implements StaticLayerCache's per-row bookkeeping. copyCachedRows decides which rows of a
 * rectangle can be copied. keepUnder and keepDrawn record the pixels before and after each run the
 * caller redraws. paint needs "under" stored before draw and "drawn" after it, so a later hit
 * replays exactly what drawing over identical pixels produced.
 */
#include "editor/static_layer_cache.h"

#include <algorithm>
#include <cstring>

namespace zarn {

using norix::ColorRGBA8;
using norix::ImageView;
using norix::IntRect;

// An empty span contains no nonempty column range, so every row misses and is drawn again; the
// images keep their storage.
void StaticLayerCache::forget()
{
    std::fill(spans_.begin(), spans_.end(), Span{});
}

void StaticLayerCache::copyCachedRows(const ImageView<ColorRGBA8>& view, const IntRect& r)
{
    // A new view size reallocates both images and clears every span and flag, so no row is copied
    // from pixels kept at another size.
    if (under_.width() != view.width || under_.height() != view.height) {
        under_.resize(view.width, view.height);
        drawn_.resize(view.width, view.height);
        spans_.assign(size_t(view.height), Span{});
        cached_.assign(size_t(view.height), 0);
    }
    const size_t bytes = size_t(r.width()) * sizeof(ColorRGBA8);
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const Span& span = spans_[size_t(y)];
        // Example: span 10..200 and r 20..100 compare 80 pixels against "under"; r 5..100 misses
        // without comparing.
        const bool hit = span.minX <= r.minX && r.maxX <= span.maxX &&
                         std::memcmp(view.row(y) + r.minX, under_.view().row(y) + r.minX, bytes) == 0;
        cached_[size_t(y)] = hit;
        if (hit)
            std::memcpy(view.row(y) + r.minX, drawn_.view().row(y) + r.minX, bytes);
    }
}

void StaticLayerCache::keepUnder(const ImageView<ColorRGBA8>& view, const IntRect& run)
{
    const ImageView<ColorRGBA8> under = under_.view();
    for (int32_t y = run.minY; y < run.maxY; ++y)
        std::copy(view.row(y) + run.minX, view.row(y) + run.maxX, under.row(y) + run.minX);
}

void StaticLayerCache::keepDrawn(const ImageView<ColorRGBA8>& view, const IntRect& run)
{
    const ImageView<ColorRGBA8> drawn = drawn_.view();
    for (int32_t y = run.minY; y < run.maxY; ++y) {
        std::copy(view.row(y) + run.minX, view.row(y) + run.maxX, drawn.row(y) + run.minX);
        // The new columns join the row's span when they meet it; otherwise they replace it.
        Span& span = spans_[size_t(y)];
        // Touching counts as meeting: span 0..50 and run 50..80 give 0..80. A disjoint run
        // 100..120 replaces the span, because one span per row cannot describe a gap.
        if (span.minX < span.maxX && run.minX <= span.maxX && span.minX <= run.maxX)
            span = {std::min(span.minX, run.minX), std::max(span.maxX, run.maxX)};
        else
            span = {run.minX, run.maxX};
    }
}

} // namespace zarn
