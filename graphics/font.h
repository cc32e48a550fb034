#pragma once
// Font: one TrueType font held in memory, UTF-8 text layout at 1/8-pixel precision, and text
// drawing into ColorRGBA8 views through a cache of rendered glyph coverage bitmaps.
//
// Layout (forEachGlyph), with scale = size / (ascent - descent):
// 1. From the second code point on, the pen moves by the 'kern' pair of (previous, current) x scale.
// 2. The pen splits into whole pixels (floor) and a sub-pixel shift rounded to 1/8 (halves away
//    from zero), so a shift can be 1.0: each glyph exists in at most 9 x 9 positions per size.
// 3. The glyph box is floor/ceil of the outline box scaled, y flipped (y grows downward, penY is
//    the baseline) and shifted, plus the whole-pixel pen; a glyph without outline gets the empty
//    box at the pen.
// 4. The pen then advances by the glyph's advance x scale and by the letter spacing.
// Malformed UTF-8 decodes to U+FFFD, one byte at a time.
//
// Drawing text centred on (cx, cy) of a view (what the label widget does):
//   lock; measure with GlyphMeasure at pen (0, 0); painter offset = (floor(cx) - (m.minX + m.maxX) / 2,
//   floor(cy) - (m.minY + m.maxY) / 2) (divisions truncate); draw with the painter at pen
//   (cx - floor(cx), cy - floor(cy)); unlock.
//
// Ownership: the font bytes are borrowed and must outlive the Font; the Font owns its glyph cache.
// Threads: layout, measuring and xHeightPixels only read immutable data [any thread]. Drawing
// (cachedGlyph, blendGlyph) reads and grows the cache: callers hold lock() around measure-and-draw.
#include "core/glyph_key.h"
#include "core/lazy_mutex.h"
#include "core/map.h"
#include "graphics/image.h"
#include "graphics/truetype.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace norix {

// One laid-out glyph as forEachGlyph hands it to its visitor.
struct GlyphPlacement {
    IntRect box;        // pixels, y down
    uint32_t codePoint;
    int32_t index;      // position of the code point in the text, from 0
    float scale;        // font units to pixels
    float shiftX, shiftY; // sub-pixel position, 0 to 1 in steps of 1/8
};

class Font {
public:
    // Parses the first font in data. Raises ParseError when it has not every table text needs
    // (only ever given the library's own font, which always parses).
    explicit Font(std::span<const uint8_t> data);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // [any thread] Lays out text and calls visit(const GlyphPlacement&) once per code point.
    // Non-finite or far-off pens and sizes are limited first (sizes to 0..2048 pixels).
    template <typename Visitor>
    void forEachGlyph(float penX, float penY, float letterSpacing, float size, std::string_view text,
                      Visitor&& visit) const
    {
        layout(penX, penY, letterSpacing, size, text, {&visit, [](void* v, const GlyphPlacement& g) {
                                                          (*static_cast<std::remove_reference_t<Visitor>*>(v))(g);
                                                      }});
    }

    // [drawing thread, lock held] The cached coverage bitmap (width x height, pitch width) for the
    // key, rendered and stored first when the key is new. Raises OutOfMemoryError.
    ImageView<const ColorL8> cachedGlyph(const GlyphKey& key, int32_t width, int32_t height);

    // [any thread] Height of the top of "x" above the baseline at size pixels, or the scaled
    // ascent when the font has no outline for "x".
    float xHeightPixels(float size) const;

    // Held by callers while they draw text (re-entrant).
    LazyMutex& lock() const { return lock_; }

    int32_t ascent() const { return ascent_; }
    int32_t descent() const { return descent_; }
    int32_t lineGap() const { return lineGap_; }
    // Font units to pixels for a text size.
    float scaleForSize(float size) const;
    uint64_t cachedGlyphCount() const { return glyphs_.size(); }
    const TrueTypeFont& trueType() const { return info_; }

private:
    struct Visitor {
        void* context;
        void (*call)(void* context, const GlyphPlacement& glyph);
    };
    void layout(float penX, float penY, float letterSpacing, float size, std::string_view text, Visitor visit) const;

    TrueTypeFont info_;
    std::span<const uint8_t> data_;
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    int32_t lineGap_ = 0;
    Map<GlyphKey, uint8_t*, GlyphKeyLess> glyphs_;
    mutable LazyMutex lock_;
};

// Measuring visitor: the union of the glyph boxes (a glyph without outline adds its pen point).
// Needs no lock and does not touch the cache.
struct GlyphMeasure {
    IntRect box;
    void operator()(const GlyphPlacement& glyph);
};
void accumulateGlyphBounds(GlyphMeasure& measure, const GlyphPlacement& glyph);

// Drawing visitor: blends each glyph's coverage in colour into the target, within the clip
// (both limited to the view). r, g, b become (d (255 - v) + c v + 128) >> 8 and alpha becomes the
// colour's alpha over the glyph's whole visible box, also where v is 0.
struct GlyphPainter {
    int32_t offsetX = 0, offsetY = 0; // added to every glyph box
    Font* font = nullptr;
    ImageView<ColorRGBA8> target;
    IntRect clip;
    ColorRGBA8 color{0, 0, 0, 255};

    void operator()(const GlyphPlacement& glyph);
};
void blendGlyph(GlyphPainter& painter, const GlyphPlacement& glyph);

// [drawing thread] Draws text centred on (cx, cy) of the view, clipped to it, under the font's
// lock: measured at pen (0, 0), placed by the whole-pixel centre, drawn at the centre's sub-pixel
// offset (the recipe at the top of this file).
void drawTextCentered(Font& font, const ImageView<ColorRGBA8>& view, std::string_view text, float cx, float cy,
                      float size, float letterSpacing, ColorRGBA8 color);

} // namespace norix
