// The only translation unit that compiles stb_truetype.
#include "graphics/truetype.h"

#include "core/errors.h"

#include <new>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STBTT_STATIC
// STBTT_STATIC above gives every stb_truetype function internal linkage, which is why the
// unused-function warning is silenced, and version 1 selects the rasteriser that renderGlyphBitmap
// drives.
#define STBTT_RASTERIZER_VERSION 1
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace norix {

// Wrapping stbtt_fontinfo here keeps stb_truetype out of the header; the braces zero the struct
// before init fills it.
struct TrueTypeFont::Info {
    stbtt_fontinfo font{};
};

int fontOffsetForIndex(std::span<const uint8_t> data, int index)
{
    // Anything shorter than 12 bytes can't hold the header that stb reads (a collection's tag,
    // version and font count), so it yields -1 before any read.
    if (data.size() < 12)
        return -1;
    return stbtt_GetFontOffsetForIndex(data.data(), index);
}

TrueTypeFont::TrueTypeFont()
{
    // A failed allocation goes through raiseOutOfMemory, the project's own out-of-memory path,
    // instead of std::bad_alloc.
    info_.reset(new (std::nothrow) Info);
    if (!info_)
        raiseOutOfMemory();
}

// The destructor is defaulted here, where Info is a complete type, because unique_ptr must see the
// full type to delete it.
TrueTypeFont::~TrueTypeFont() = default;

namespace {

uint32_t readU16(const uint8_t* p)
{
    // TrueType stores its integers big-endian, so the first byte is the high one.
    return uint32_t{p[0]} << 8 | p[1];
}

uint32_t readU32(const uint8_t* p)
{
    return readU16(p) << 16 | readU16(p + 2);
}

// The parser trusts every offset it reads, so at least the table directory and the tables it
// names must lie inside the data (a cut-off file fails here instead of being read past its end).
bool tableDirectoryFits(std::span<const uint8_t> data, size_t offset)
{
    // The offset table is 12 bytes with the table count at +4, followed by 16-byte records with
    // the table's start at +8 and its length at +12. For example, 10 tables end the directory at
    // offset + 172.
    if (offset > data.size() || data.size() - offset < 12)
        return false;
    const size_t tables = readU16(data.data() + offset + 4);
    const size_t directoryEnd = offset + 12 + 16 * tables;
    if (directoryEnd > data.size())
        return false;
    for (size_t i = 0; i < tables; ++i) {
        const uint8_t* record = data.data() + offset + 12 + 16 * i;
        // Start and length are widened to 64 bits so that two 32-bit values near their limit can't
        // wrap past the size check.
        const uint64_t start = readU32(record + 8), length = readU32(record + 12);
        if (start + length > data.size())
            return false;
    }
    return true;
}

} // namespace

bool TrueTypeFont::init(std::span<const uint8_t> data, int offset)
{
    // A negative offset is rejected before the cast, which would otherwise turn it into a huge
    // size_t.
    if (offset < 0 || !tableDirectoryFits(data, static_cast<size_t>(offset)))
        return false;
    return stbtt_InitFont(&info_->font, data.data(), offset) != 0;
}

int TrueTypeFont::findGlyphIndex(uint32_t codePoint) const
{
    return stbtt_FindGlyphIndex(&info_->font, static_cast<int>(codePoint));
}

bool TrueTypeFont::glyphBox(int glyph, GlyphBox& box) const
{
    int x0, y0, x1, y1;
    // On false the box is left as the caller had it.
    if (!stbtt_GetGlyphBox(&info_->font, glyph, &x0, &y0, &x1, &y1))
        return false;
    box = {x0, y0, x1, y1};
    return true;
}

int TrueTypeFont::advanceWidth(int glyph) const
{
    int advance = 0, leftSideBearing = 0;
    // The left side bearing is read because the call requires it, but it is not used.
    stbtt_GetGlyphHMetrics(&info_->font, glyph, &advance, &leftSideBearing);
    return advance;
}

int TrueTypeFont::kernAdvance(uint32_t previous, uint32_t current) const
{
    // The public call prefers GPOS when a font has one; only the 'kern' pairs are wanted here.
    if (!info_->font.kern)
        return 0;
    // Each call maps both code points to glyphs again, so a kerned pair costs two character-map
    // lookups.
    return stbtt__GetGlyphKernInfoAdvance(&info_->font, findGlyphIndex(previous), findGlyphIndex(current));
}

void TrueTypeFont::verticalMetrics(int& ascent, int& descent, int& lineGap) const
{
    stbtt_GetFontVMetrics(&info_->font, &ascent, &descent, &lineGap);
}

void TrueTypeFont::renderGlyphBitmap(int glyph, float scaleX, float scaleY, float shiftX, float shiftY,
                                     uint8_t* output, int width, int height, int stride) const
{
    // An empty bitmap returns at once and leaves output untouched.
    if (width <= 0 || height <= 0)
        return;
    stbtt_MakeGlyphBitmapSubpixel(&info_->font, output, width, height, stride, scaleX, scaleY, shiftX, shiftY,
                                  glyph);
}

} // namespace norix
