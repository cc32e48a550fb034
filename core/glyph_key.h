#pragma once
// GlyphKey: what identifies one rendered glyph bitmap in the font's glyph cache.
#include <cstdint>

namespace norix {

struct GlyphKey {
    uint32_t codePoint = 0;
    float scale = 0.0f;  // font units to pixels
    float shiftX = 0.0f; // horizontal sub-pixel shift, pixels
    float shiftY = 0.0f; // vertical sub-pixel shift, pixels
};

// Cache order: scale, then vertical shift, then code point, then horizontal shift. Floats are
// compared with < and > only, so a field where neither holds counts as equal and the next decides.
struct GlyphKeyLess {
    bool operator()(const GlyphKey& a, const GlyphKey& b) const
    {
        if (a.scale < b.scale)
            return true;
        if (a.scale > b.scale)
            return false;
        if (a.shiftY < b.shiftY)
            return true;
        if (a.shiftY > b.shiftY)
            return false;
        if (a.codePoint != b.codePoint)
            return a.codePoint < b.codePoint;
        return a.shiftX < b.shiftX;
    }
};

} // namespace norix
