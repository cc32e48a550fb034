/*
 * Levels flow from pushLevels, on any thread, into per-bar atomics and a changed flag.
 * stepAnimation, on the UI thread, consumes the flag and invalidates the element, and
 * drawPBRLayer, on a pool worker, reads the levels while painting only the dirty rectangles. Each
 * paint recomputes every segment from the current levels and position; no per-frame state is kept.
 */
#include "gui/ui_bargraph.h"

#include "graphics/blend.h"
#include "graphics/draw.h"
#include "gui/disc_paint.h"

#include <algorithm>

namespace norix {

namespace {

// Smoothstep from lo to v: with v = 0.55 and lo = 0.45, t = 0.5 gives f = 0.5 and darkness 0.5.
float darkness(float t, float v, float lo)
{
    if (t <= lo)
        return 0.0f;
    if (t >= v)
        return 1.0f;
    const float f = (t - lo) / (v - lo);
    return f * f * (3.0f - 2.0f * f);
}

} // namespace

UIBargraph::UIBargraph(UIContext& context, int32_t barCount, std::vector<ColorRGBA8> ledColors, float minValue,
                       float maxValue)
    : UIElement(context, ElementFlags::pbrLayer | ElementFlags::animated),
      ledColors_(std::move(ledColors)),
      barCount_(std::max(0, barCount)),
      levels_(std::make_unique<std::atomic<float>[]>(size_t(barCount_))),
      minValue_(minValue),
      maxValue_(maxValue)
{
    // Every level is set before the element can be drawn, so a bar that never received a value
    // reads 0.
    for (int32_t i = 0; i < barCount_; ++i)
        levels_[i].store(0.0f, std::memory_order_relaxed);
}

void UIBargraph::pushLevels(std::span<const float> values)
{
    const size_t n = std::min(values.size(), size_t(barCount_));
    const float range = maxValue_ - minValue_;
    for (size_t i = 0; i < n; ++i) {
        // Example: range [-60, 0] maps -15 to 45 / 60 = 0.75.
        const float level = range != 0.0f ? limitUnit((values[i] - minValue_) / range)
                                          : (values[i] >= maxValue_ ? 1.0f : 0.0f);
        levels_[i].store(level, std::memory_order_relaxed);
    }
    // Set with release after the relaxed level stores; stepAnimation takes it with acquire in its
    // compare-exchange.
    changed_.exchange(true, std::memory_order_release);
}

float UIBargraph::levelAt(int32_t index) const
{
    return index >= 0 && index < barCount_ ? levels_[index].load(std::memory_order_relaxed) : 0.0f;
}

void UIBargraph::stepAnimation(double, double)
{
    bool expected = true;
    // Only a true flag is swapped to false, so several pushes between two steps cause one
    // invalidation, and a push after the swap sets the flag again for the next step.
    if (changed_.compare_exchange_strong(expected, false, std::memory_order_acq_rel))
        invalidateAll(DrawLayer::own);
}

void UIBargraph::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                              const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    const IntRect inside = diffuseMap.bounds().intersected(depthMap.bounds()).intersected(materialMap.bounds());
    // Only inside the dirty rectangles: the rest of the element may be drawn by another element's
    // worker at the same time.
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(inside);
        if (!r.empty())
            paintSegments(diffuseMap.cropped(r), depthMap.cropped(r), materialMap.cropped(r), r);
    }
}

void UIBargraph::paintSegments(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                               const ImageView<ColorRGBA8>& material, const IntRect& area) const
{
    const IntRect p = position();
    const int32_t rows = int32_t(ledColors_.size());
    const float w = float(p.width()), h = float(p.height());
    const float m = 0.06f * w;
    // m = 0.06 W, so the bars need H above 0.12 W; the negated comparisons also reject NaN sizes.
    if (rows == 0 || barCount_ == 0 || !(w - 2.0f * m > 0.0f) || !(h - 2.0f * m > 0.0f))
        return;
    // Example: W = 100, H = 200, 4 bars, 10 rows: m = 6, bw = 22, lh = 18.8, and bar 0 spans x
    // from 9.3 to 24.7 before the area's corner is subtracted.
    const float bw = (w - 2.0f * m) / float(barCount_), lh = (h - 2.0f * m) / float(rows);
    const float ox = float(area.minX), oy = float(area.minY);
    // Positions are computed from the element's own origin; subtracting the area's corner places
    // them in the views cropped to that area.
    for (int32_t i = 0; i < barCount_; ++i) {
        const float v = levelAt(i), lo = v - 1.0f / float(rows);
        // On the 1/256 grid, so that moving by a dirty rectangle's corner is exact.
        const float x1 = onSubpixelGrid(m + (float(i) + 0.15f) * bw) - ox;
        const float x2 = onSubpixelGrid(m + (float(i) + 0.85f) * bw) - ox;
        for (int32_t j = 0; j < rows; ++j) {
            const float y1 = onSubpixelGrid(m + (float(j) + 0.1f) * lh) - oy;
            const float y2 = onSubpixelGrid(m + (float(j) + 0.9f) * lh) - oy;
            // With 10 rows and level 0.55 (lo 0.45), row 4 has t = 0.556, which is at least v, so
            // it is dark; row 5 has t = 0.444 and is fully lit.
            const float t = rows > 1 ? 1.0f - float(j) / float(rows - 1) : 0.0f;
            const uint32_t e = uint32_t((1.0f - darkness(t, v, lo)) * 160.0f + 0.5f);
            const ColorRGBA8 c = ledColors_[size_t(j)];
            // A fully lit 255 channel (e = 160) gives 106080 / 510 = 208; a dark one (e = 0) gives
            // 128.
            auto lit = [e](uint8_t channel) { return uint8_t((channel * (255 + e) + 255) / 510); };
            fillRectFloatL16(depth, x1, y1, x2, y2, ColorL16{16000}, 1.0f);
            fillRectFloatRGBA8(diffuse, x1, y1, x2, y2, ColorRGBA8{lit(c.r), lit(c.g), lit(c.b), uint8_t(e)}, 1.0f);
            fillRectFloatRGBA8(material, x1, y1, x2, y2, ColorRGBA8{0, 128, 255, 255}, 1.0f);
        }
    }
}

} // namespace norix
