#pragma once
// TrueTypeFont: the TrueType parser and glyph rasteriser behind Font, over stb_truetype (its
// version-1 rasteriser), which is compiled in truetype.cpp and nowhere else.
//
// Kerning comes from a horizontal format-0 'kern' table only; a 'GPOS' table is never read.
//
// Ownership: the font bytes are borrowed and must outlive the object. Threads: all queries are
// read-only and may run on any thread; renderGlyphBitmap allocates scratch memory.
#include <cstdint>
#include <memory>
#include <span>

namespace norix {

// Offset of font `index` in the data (0 for a plain TrueType file), or -1.
int fontOffsetForIndex(std::span<const uint8_t> data, int index);

struct GlyphBox {
    int x0, y0, x1, y1; // font units, y up
};

class TrueTypeFont {
public:
    TrueTypeFont();
    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    // Locates the tables and a Unicode character map of the font at offset; false when one is missing.
    bool init(std::span<const uint8_t> data, int offset);

    // Glyph index through the character map; 0 (the missing glyph) when the code point has none.
    int findGlyphIndex(uint32_t codePoint) const;
    // The glyph's outline box; false for an index out of range or a glyph without outline.
    bool glyphBox(int glyph, GlyphBox& box) const;
    // hmtx advance width; glyphs past the last long metric share its advance.
    int advanceWidth(int glyph) const;
    // Kerning of the code point pair from the 'kern' table, font units; 0 without table or pair.
    int kernAdvance(uint32_t previous, uint32_t current) const;
    // hhea ascender, descender (negative) and line gap, font units.
    void verticalMetrics(int& ascent, int& descent, int& lineGap) const;

    // Rasterises the glyph into width x height coverage bytes (0..255), rows stride bytes apart,
    // placed as the box floor/ceil(x0 * scaleX + shiftX, -y1 * scaleY + shiftY, ...) says.
    void renderGlyphBitmap(int glyph, float scaleX, float scaleY, float shiftX, float shiftY, uint8_t* output,
                           int width, int height, int stride) const;

private:
    struct Info;
    std::unique_ptr<Info> info_;
};

} // namespace norix
