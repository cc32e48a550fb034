/*
 * Draws captions, boxes and discs into an RGBA picture. Each drawing call first writes per-pixel
 * coverage into a scratch buffer and widens touched_ to cover the pixels it wrote. commit then
 * blends that coverage over the picture in one colour, clears it, and records the item's label
 * with the bounds of the pixels it actually inked. items() is what editor_art checks against
 * widget rectangles, and bytes() flattens the picture for encoding.
 */
#include "tools/art/ink_layer.h"

#include "core/lazy_mutex.h"
#include "tools/art/art_math.h"

#include <cmath>

using norix::ColorRGBA8;
using norix::IntRect;

namespace zarn::art {
namespace {

// An empty rectangle acts as the identity, so the first union with an empty touched_ just takes
// the other box.
IntRect unite(const IntRect& a, const IntRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// Lays the text out with its pen at (0, 0), so the box returned is relative to the pen position.
norix::IntRect measure(const norix::Font& font, std::string_view text, float size, float letterSpacing)
{
    norix::GlyphMeasure m;
    font.forEachGlyph(0, 0, letterSpacing, size, text, m);
    return m.box;
}

} // namespace

// Pixels start fully transparent but carry the neutral colour, and coverage starts at zero
// everywhere.
InkLayer::InkLayer(int32_t width, int32_t height, ColorRGBA8 neutral)
    : width_(width), height_(height),
      pixels_(size_t(width) * size_t(height), ColorRGBA8{neutral.r, neutral.g, neutral.b, 0}),
      coverage_(size_t(width) * size_t(height), 0.0f)
{
}

void InkLayer::drawGlyphs(norix::Font& font, std::string_view text, float penX, float penY, float size,
                          float letterSpacing)
{
    // The font's lock is held for the whole layout, since cachedGlyph is called on the shared font
    // for each glyph.
    norix::LazyMutexLock lock(font.lock());
    font.forEachGlyph(penX, penY, letterSpacing, size, text, [&](const norix::GlyphPlacement& glyph) {
        const auto bitmap = font.cachedGlyph(norix::GlyphKey{glyph.codePoint, glyph.scale, glyph.shiftX, glyph.shiftY},
                                             glyph.box.width(), glyph.box.height());
        if (!bitmap.pixels)
            return;
        const IntRect visible = glyph.box.intersected({0, 0, width_, height_});
        for (int32_t y = visible.minY; y < visible.maxY; ++y)
            for (int32_t x = visible.minX; x < visible.maxX; ++x) {
                const float v = float(bitmap.at(x - glyph.box.minX, y - glyph.box.minY).l) / 255.0f;
                float& c = coverage_[size_t(y) * size_t(width_) + size_t(x)];
                // Overlapping glyph coverages combine as c + v(1 - c), so the result never exceeds
                // 1; e.g. 0.5 and 0.5 give 0.75.
                c = c + v * (1.0f - c);
            }
        touched_ = unite(touched_, visible);
    });
}

void InkLayer::text(norix::Font& font, std::string_view text, float x, float baseline, float size,
                    float letterSpacing, Align align, ColorRGBA8 colour)
{
    const IntRect box = measure(font, text, size, letterSpacing);
    // box is measured from pen 0, so offsetting by it puts the ink edge at x. For box minX=2,
    // maxX=50 and x=100, the pen lands at 98 for left, 74 for centre and 50 for right alignment.
    float penX = x - float(box.minX);
    if (align == Align::centre)
        penX = x - float(box.minX + box.maxX) * 0.5f;
    else if (align == Align::right)
        penX = x - float(box.maxX);
    // The pen is rounded to a whole pixel, while the baseline is passed as given.
    drawGlyphs(font, text, std::floor(penX + 0.5f), baseline, size, letterSpacing);
    commit(text, colour);
}

void InkLayer::textCentred(norix::Font& font, std::string_view text, float cx, float cy, float size,
                           float letterSpacing, ColorRGBA8 colour)
{
    const IntRect box = measure(font, text, size, letterSpacing);
    // Both axes are centred on the measured ink box, not on the baseline, and both are rounded to
    // whole pixels.
    const float penX = std::floor(cx - float(box.minX + box.maxX) * 0.5f + 0.5f);
    const float penY = std::floor(cy - float(box.minY + box.maxY) * 0.5f + 0.5f);
    drawGlyphs(font, text, penX, penY, size, letterSpacing);
    commit(text, colour);
}

void InkLayer::rect(std::string_view label, float x1, float y1, float x2, float y2, ColorRGBA8 colour)
{
    const IntRect area = IntRect{int32_t(std::floor(x1)), int32_t(std::floor(y1)), int32_t(std::ceil(x2)),
                                 int32_t(std::ceil(y2))}
                             .intersected({0, 0, width_, height_});
    for (int32_t y = area.minY; y < area.maxY; ++y)
        for (int32_t x = area.minX; x < area.maxX; ++x) {
            // Each pixel's coverage is the area of the box that falls inside it; e.g. x1=10.25
            // gives pixel 10 a width of 0.75. The value is assigned rather than accumulated.
            const float cx = std::min(x2, float(x + 1)) - std::max(x1, float(x));
            const float cy = std::min(y2, float(y + 1)) - std::max(y1, float(y));
            coverage_[size_t(y) * size_t(width_) + size_t(x)] = clamp01(cx) * clamp01(cy);
        }
    touched_ = unite(touched_, area);
    commit(label, colour);
}

void InkLayer::disc(std::string_view label, float cx, float cy, float radius, ColorRGBA8 colour)
{
    // The area is padded by one pixel so the antialiased edge fits inside it.
    const IntRect area = IntRect{int32_t(std::floor(cx - radius - 1)), int32_t(std::floor(cy - radius - 1)),
                                 int32_t(std::ceil(cx + radius + 1)), int32_t(std::ceil(cy + radius + 1))}
                             .intersected({0, 0, width_, height_});
    for (int32_t y = area.minY; y < area.maxY; ++y)
        for (int32_t x = area.minX; x < area.maxX; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            // Coverage ramps over one pixel around the radius: with radius 3, a pixel centre 2.5
            // away gets 1, at 3 it gets 0.5, and at 3.5 it gets 0.
            coverage_[size_t(y) * size_t(width_) + size_t(x)] = clamp01(radius + 0.5f - std::sqrt(dx * dx + dy * dy));
        }
    touched_ = unite(touched_, area);
    commit(label, colour);
}

// Lays the item's coverage over the picture in its colour and clears the coverage again.
void InkLayer::commit(std::string_view label, ColorRGBA8 colour)
{
    // inked collects only the pixels that received coverage, so an item that drew nothing is
    // recorded with empty bounds.
    IntRect inked{};
    for (int32_t y = touched_.minY; y < touched_.maxY; ++y)
        for (int32_t x = touched_.minX; x < touched_.maxX; ++x) {
            float& c = coverage_[size_t(y) * size_t(width_) + size_t(x)];
            if (c <= 0.0f)
                continue;
            ColorRGBA8& d = pixels_[size_t(y) * size_t(width_) + size_t(x)];
            // Straight-alpha "over" blend of the source colour onto the existing pixel. Over a
            // fully transparent pixel (da = 0), each channel becomes the source colour and alpha
            // becomes sa.
            const float sa = c * float(colour.a) / 255.0f, da = float(d.a) / 255.0f;
            const float oa = sa + da * (1.0f - sa);
            const auto channel = [&](uint8_t s, uint8_t dst) {
                return uint8_t(std::floor((float(s) * sa + float(dst) * da * (1.0f - sa)) / oa + 0.5f));
            };
            d = {channel(colour.r, d.r), channel(colour.g, d.g), channel(colour.b, d.b),
                 uint8_t(std::floor(oa * 255.0f + 0.5f))};
            c = 0.0f;
            inked = unite(inked, {x, y, x + 1, y + 1});
        }
    touched_ = {};
    items_.push_back({std::string(label), inked});
}

// Interleaves the stored pixels as R, G, B, A bytes in row-major order, the layout encodeQoiRgba
// and encodePng8 read.
std::vector<uint8_t> InkLayer::bytes() const
{
    std::vector<uint8_t> out(pixels_.size() * 4);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        out[i * 4] = pixels_[i].r;
        out[i * 4 + 1] = pixels_[i].g;
        out[i * 4 + 2] = pixels_[i].b;
        out[i * 4 + 3] = pixels_[i].a;
    }
    return out;
}

} // namespace zarn::art
