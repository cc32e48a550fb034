/*
 * Implements Font. The constructor reads the vertical metrics once. layout turns UTF-8 into
 * GlyphPlacement records for any visitor. One visitor (GlyphMeasure) unions the glyph boxes. The
 * other (GlyphPainter) fetches each glyph's coverage bitmap from the cache and blends it.
 * drawTextCentered chains them: a measuring pass at pen (0, 0), then a painting pass offset by the
 * measured box's centre. Both passes run under the font's lock, because cachedGlyph inserts into
 * the shared glyph map. Cached bitmaps are malloc'd, keyed by code point, scale and sub-pixel
 * shift, and released in the destructor.
 */
#include "graphics/font.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace norix {

namespace {

constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr float kMaxTextSize = 2048.0f;  // pixels
constexpr float kMaxPen = 16777216.0f;   // pixels; keeps every box inside int32

// Decodes one code point at text[pos] and advances pos. Overlong forms, surrogates, values past
// U+10FFFF and cut-off sequences give U+FFFD and consume one byte.
uint32_t decodeUtf8(std::string_view text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length;
    uint32_t value, minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacementCharacter;
    }
    // The whole sequence must fit in the text. A lone 0xE2 as the last byte gives U+FFFD, and the
    // next call starts after it.
    if (pos + static_cast<size_t>(length) > text.size()) {
        ++pos;
        return kReplacementCharacter;
    }
    for (int i = 1; i < length; ++i) {
        const uint8_t next = byte(pos + static_cast<size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacementCharacter;
        }
        value = value << 6 | (next & 0x3F);
    }
    // Overlong forms fail here: the 2-byte pair C0 80 builds 0, which is below its minimum 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += static_cast<size_t>(length);
    return value;
}

// Clamps into [low, high]. NaN fails value == value and becomes 0; infinities land on the bounds.
float limited(float value, float low, float high)
{
    if (!(value == value))
        return 0.0f;
    return std::clamp(value, low, high);
}

// 8 x fraction rounded to the nearest integer (halves away from zero), over 8.
float subPixelShift(float fraction)
{
    // 0.06 gives round(0.48) = 0. 0.0625 gives round(0.5) = 1, so 0.125. 0.95 gives 8/8 = 1.0.
    return std::round(8.0f * fraction) / 8.0f;
}

} // namespace

Font::Font(std::span<const uint8_t> data) : data_(data)
{
    // Uses the font at index 0 of the data. A failure raises before any member is used.
    if (!info_.init(data, fontOffsetForIndex(data, 0)))
        raiseParseError("Can not load font");
    int ascent, descent, lineGap;
    info_.verticalMetrics(ascent, descent, lineGap);
    ascent_ = ascent;
    descent_ = descent;
    lineGap_ = lineGap;
    lock_.ensureCreated();
}

Font::~Font()
{
    // The lock goes first, then every cached bitmap is freed.
    lock_.destroy();
    for (const auto& entry : glyphs_)
        std::free(entry.value);
}

float Font::scaleForSize(float size) const
{
    const int32_t height = ascent_ - descent_;
    // A non-positive ascent - descent is treated as 1, so the scale never divides by zero or flips
    // sign. Ascent 800 and descent -200 at size 20 give 0.02.
    return size / static_cast<float>(height > 0 ? height : 1);
}

void Font::layout(float penX, float penY, float letterSpacing, float size, std::string_view text,
                  Visitor visit) const
{
    // Every input is limited before use, so the float-to-int32 casts below stay in range.
    const float scale = scaleForSize(limited(size, 0.0f, kMaxTextSize));
    letterSpacing = limited(letterSpacing, -kMaxTextSize, kMaxTextSize);
    penX = limited(penX, -kMaxPen, kMaxPen);
    penY = limited(penY, -kMaxPen, kMaxPen);
    uint32_t previous = 0;
    int32_t index = 0;
    // index advances per decoded code point, not per byte. That count is what GlyphPlacement.index
    // and the kerning test see.
    for (size_t pos = 0; pos < text.size(); ++index) {
        const uint32_t codePoint = decodeUtf8(text, pos);
        // The first glyph has no predecessor, so it gets no kerning.
        if (index >= 1)
            penX = limited(penX + static_cast<float>(info_.kernAdvance(previous, codePoint)) * scale, -kMaxPen, kMaxPen);
        // The sub-pixel shift is baked into the bitmap, so only the whole-pixel part offsets the
        // box.
        const float wholeX = std::floor(penX), wholeY = std::floor(penY);
        const float shiftX = subPixelShift(penX - wholeX), shiftY = subPixelShift(penY - wholeY);
        const int32_t fx = static_cast<int32_t>(wholeX), fy = static_cast<int32_t>(wholeY);
        const int glyph = info_.findGlyphIndex(codePoint);

        // Starts as the empty box at the whole-pixel pen, which a glyph without outline keeps.
        IntRect box{fx, fy, fx, fy};
        GlyphBox outline;
        if (info_.glyphBox(glyph, outline)) {
            box.minX += static_cast<int32_t>(std::floor(static_cast<float>(outline.x0) * scale + shiftX));
            // Font y grows up, so the outline's top y1, negated, becomes the box's minY.
            box.minY += static_cast<int32_t>(std::floor(static_cast<float>(-outline.y1) * scale + shiftY));
            box.maxX += static_cast<int32_t>(std::ceil(static_cast<float>(outline.x1) * scale + shiftX));
            box.maxY += static_cast<int32_t>(std::ceil(static_cast<float>(-outline.y0) * scale + shiftY));
        }
        visit.call(visit.context, GlyphPlacement{box, codePoint, index, scale, shiftX, shiftY});

        // The advance comes after the visit, so the visitor saw this glyph's own pen. The result
        // is clamped again, so a long text stays within kMaxPen.
        penX += static_cast<float>(info_.advanceWidth(glyph)) * scale;
        penX = limited(penX + letterSpacing, -kMaxPen, kMaxPen);
        previous = codePoint;
    }
}

ImageView<const ColorL8> Font::cachedGlyph(const GlyphKey& key, int32_t width, int32_t height)
{
    // Negative sizes count as 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // A hit returns the stored block with the caller's width and height, since the key holds no
    // size.
    if (uint8_t** found = glyphs_.find(key))
        return {width, height, width, reinterpret_cast<const ColorL8*>(*found)};

    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    // At least one byte is allocated, so an empty glyph still gets a block to store; a memset of
    // zero bytes then does nothing.
    auto* bitmap = static_cast<uint8_t*>(checkedMalloc(bytes ? bytes : 1));
    std::memset(bitmap, 0, bytes);
    // If rendering or inserting throws, the block is freed and the cache is left as it was.
    try {
        info_.renderGlyphBitmap(info_.findGlyphIndex(key.codePoint), key.scale, key.scale, key.shiftX, key.shiftY,
                                bitmap, width, height, width);
        glyphs_.insertOrAssign(key, bitmap);
    } catch (...) {
        std::free(bitmap);
        throw;
    }
    return {width, height, width, reinterpret_cast<const ColorL8*>(bitmap)};
}

float Font::xHeightPixels(float size) const
{
    const float scale = scaleForSize(size);
    // Glyph index 0 is the font's missing-glyph entry, so that case falls back to the ascent.
    const int glyph = info_.findGlyphIndex('x');
    GlyphBox box;
    if (glyph != 0 && info_.glyphBox(glyph, box))
        return static_cast<float>(box.y1) * scale;
    return static_cast<float>(ascent_) * scale;
}

void accumulateGlyphBounds(GlyphMeasure& measure, const GlyphPlacement& glyph)
{
    // The first glyph replaces the box, so the measure needs no sentinel. With empty text the box
    // stays all zero.
    if (glyph.index == 0) {
        measure.box = glyph.box;
        return;
    }
    IntRect& box = measure.box;
    // Both corners enter each min and max, so an empty glyph box (min == max) adds its pen point.
    box.minX = std::min({box.minX, glyph.box.minX, glyph.box.maxX});
    box.minY = std::min({box.minY, glyph.box.minY, glyph.box.maxY});
    box.maxX = std::max({box.maxX, glyph.box.minX, glyph.box.maxX});
    box.maxY = std::max({box.maxY, glyph.box.minY, glyph.box.maxY});
}

void GlyphMeasure::operator()(const GlyphPlacement& glyph)
{
    accumulateGlyphBounds(*this, glyph);
}

void blendGlyph(GlyphPainter& painter, const GlyphPlacement& glyph)
{
    const ImageView<const ColorL8> bitmap = painter.font->cachedGlyph(
        GlyphKey{glyph.codePoint, glyph.scale, glyph.shiftX, glyph.shiftY}, glyph.box.width(), glyph.box.height());
    // Where the bitmap's pixel (0, 0) lands in the view.
    const int32_t originX = glyph.box.minX + painter.offsetX;
    const int32_t originY = glyph.box.minY + painter.offsetY;
    const IntRect placed{originX, originY, originX + bitmap.width, originY + bitmap.height};
    // Clipped to both the view and the painter's clip, so nothing outside is touched; a null
    // bitmap draws nothing.
    const IntRect visible = placed.intersected(painter.target.bounds()).intersected(painter.clip);
    if (visible.empty() || !bitmap.pixels)
        return;
    const ColorRGBA8 color = painter.color;
    for (int32_t y = visible.minY; y < visible.maxY; ++y) {
        const ColorL8* coverage = bitmap.row(y - originY) + (visible.minX - originX);
        ColorRGBA8* pixel = painter.target.row(y) + visible.minX;
        for (int32_t x = visible.minX; x < visible.maxX; ++x, ++coverage, ++pixel) {
            const uint32_t v = coverage->l;
            // Worked example: d = 0, c = 255, v = 128 gives (32640 + 128) >> 8 = 128.
            pixel->r = static_cast<uint8_t>((pixel->r * (255 - v) + color.r * v + 128) >> 8);
            pixel->g = static_cast<uint8_t>((pixel->g * (255 - v) + color.g * v + 128) >> 8);
            pixel->b = static_cast<uint8_t>((pixel->b * (255 - v) + color.b * v + 128) >> 8);
            pixel->a = color.a;
        }
    }
}

void GlyphPainter::operator()(const GlyphPlacement& glyph)
{
    blendGlyph(*this, glyph);
}

void drawTextCentered(Font& font, const ImageView<ColorRGBA8>& view, std::string_view text, float cx, float cy,
                      float size, float letterSpacing, ColorRGBA8 color)
{
    // A centre that is not a number or far outside any view places nothing.
    if (!(std::fabs(cx) < kMaxPen) || !(std::fabs(cy) < kMaxPen))
        return;
    // Held across both passes, because painting inserts into the glyph cache.
    LazyMutexLock lock(font.lock());
    GlyphMeasure measure;
    // Measuring at pen (0, 0) gives a box that does not depend on where the text lands.
    font.forEachGlyph(0, 0, letterSpacing, size, text, measure);
    const IntRect& m = measure.box;
    const float wholeX = std::floor(cx), wholeY = std::floor(cy);
    GlyphPainter painter;
    // With cx = 100.3 and a measured box from x -1 to 40, offsetX = 100 - 39 / 2 = 81.
    painter.offsetX = static_cast<int32_t>(wholeX) - (m.minX + m.maxX) / 2;
    painter.offsetY = static_cast<int32_t>(wholeY) - (m.minY + m.maxY) / 2;
    painter.font = &font;
    painter.target = view;
    painter.clip = view.bounds();
    painter.color = color;
    // Only the fractional part of the centre is passed as pen, so glyphs are rasterised at that
    // sub-pixel shift. A fraction of 0.3 rounds to 2/8.
    font.forEachGlyph(cx - wholeX, cy - wholeY, letterSpacing, size, text, painter);
}

} // namespace norix
