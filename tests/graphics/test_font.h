#pragma once
// Builds tiny TrueType fonts in memory for the font tests: rectangular glyphs with chosen boxes and
// advances, a format-12 Unicode character map, and optional 'kern' and 'GPOS' pair tables.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace testfont {

struct Glyph {
    uint32_t codePoint; // 0: not in the character map
    int advance;
    bool outline;
    int16_t x0, y0, x1, y1;
};

// What a test font holds: its metrics, its glyphs and its kerning pairs.
struct FontContents {
    int16_t ascender = 1974, descender = -426, lineGap = 0;
    uint16_t unitsPerEm = 2000;
    std::vector<Glyph> glyphs; // glyph 0 is the missing glyph (empty)
    // Pairs (first glyph, second glyph, value in font units).
    std::vector<std::tuple<uint16_t, uint16_t, int16_t>> kernPairs, gposPairs;
};

class Bytes {
public:
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void u16(uint32_t v) { u8(v >> 8), u8(v); }
    void s16(int v) { u16(uint16_t(int16_t(v))); }
    void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void pad(size_t alignment)
    {
        while (data.size() % alignment)
            u8(0);
    }
    void put16(size_t at, uint32_t v)
    {
        data[at] = uint8_t(v >> 8);
        data[at + 1] = uint8_t(v);
    }
    size_t size() const { return data.size(); }
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> build(const FontContents& contents)
{
    const uint16_t glyphCount = uint16_t(contents.glyphs.size());
    std::map<std::string, Bytes> tables;

    Bytes& glyf = tables["glyf"];
    Bytes& loca = tables["loca"];
    for (const Glyph& g : contents.glyphs) {
        loca.u16(uint16_t(glyf.size() / 2));
        if (!g.outline)
            continue;
        glyf.s16(1); // one contour: the box, clockwise
        glyf.s16(g.x0), glyf.s16(g.y0), glyf.s16(g.x1), glyf.s16(g.y1);
        glyf.u16(3);  // last point index
        glyf.u16(0);  // no instructions
        for (int i = 0; i < 4; ++i)
            glyf.u8(0x01); // on curve, 16-bit deltas
        const int xs[4] = {g.x0, g.x0, g.x1, g.x1}, ys[4] = {g.y0, g.y1, g.y1, g.y0};
        int last = 0;
        for (int x : xs)
            glyf.s16(x - last), last = x;
        last = 0;
        for (int y : ys)
            glyf.s16(y - last), last = y;
        glyf.pad(2);
    }
    loca.u16(uint16_t(glyf.size() / 2));

    Bytes& head = tables["head"];
    head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
    head.u16(0), head.u16(contents.unitsPerEm);
    for (int i = 0; i < 4; ++i)
        head.u32(0); // created, modified
    head.s16(0), head.s16(contents.descender), head.s16(contents.unitsPerEm), head.s16(contents.ascender);
    head.u16(0), head.u16(8), head.s16(2), head.s16(0 /* short loca */), head.s16(0);

    Bytes& hhea = tables["hhea"];
    hhea.u32(0x00010000), hhea.s16(contents.ascender), hhea.s16(contents.descender), hhea.s16(contents.lineGap);
    hhea.u16(contents.unitsPerEm);
    for (int i = 0; i < 11; ++i)
        hhea.s16(i == 3 ? 1 : 0); // side bearings, extent, caret slope rise 1, ..., metric format
    hhea.u16(glyphCount);

    Bytes& maxp = tables["maxp"];
    maxp.u32(0x00005000), maxp.u16(glyphCount);

    Bytes& hmtx = tables["hmtx"];
    for (const Glyph& g : contents.glyphs)
        hmtx.u16(uint16_t(g.advance)), hmtx.s16(g.outline ? g.x0 : 0);

    Bytes& cmap = tables["cmap"];
    std::vector<std::pair<uint32_t, uint16_t>> mapped;
    for (uint16_t i = 0; i < glyphCount; ++i)
        if (contents.glyphs[i].codePoint)
            mapped.push_back({contents.glyphs[i].codePoint, i});
    std::sort(mapped.begin(), mapped.end());
    cmap.u16(0), cmap.u16(1), cmap.u16(3), cmap.u16(10), cmap.u32(12);
    cmap.u16(12), cmap.u16(0), cmap.u32(16 + 12 * uint32_t(mapped.size())), cmap.u32(0), cmap.u32(uint32_t(mapped.size()));
    for (auto [cp, glyph] : mapped)
        cmap.u32(cp), cmap.u32(cp), cmap.u32(glyph);

    if (!contents.kernPairs.empty()) {
        Bytes& kern = tables["kern"];
        const uint16_t n = uint16_t(contents.kernPairs.size());
        kern.u16(0), kern.u16(1);                     // version, one subtable
        kern.u16(0), kern.u16(14 + 6 * n), kern.u16(1); // format 0, horizontal
        kern.u16(n), kern.u16(6), kern.u16(0), kern.u16(0);
        auto pairs = contents.kernPairs;
        std::sort(pairs.begin(), pairs.end());
        for (auto [left, right, value] : pairs)
            kern.u16(left), kern.u16(right), kern.s16(value);
    }
    if (!contents.gposPairs.empty()) {
        // One pair-adjustment lookup (format 1, x advance of the first glyph), one pair set per
        // first glyph; script and feature lists empty.
        Bytes& gpos = tables["GPOS"];
        std::map<uint16_t, std::vector<std::pair<uint16_t, int16_t>>> sets;
        for (auto [left, right, value] : contents.gposPairs)
            sets[left].push_back({right, value});
        gpos.u32(0x00010000), gpos.u16(10), gpos.u16(12), gpos.u16(14);
        gpos.u16(0), gpos.u16(0);           // empty script list, empty feature list
        gpos.u16(1), gpos.u16(4);           // lookup list: one lookup at +4
        const size_t lookup = gpos.size();
        gpos.u16(2), gpos.u16(0), gpos.u16(1), gpos.u16(8); // type 2, one subtable at +8
        const size_t table = gpos.size();
        const uint16_t setCount = uint16_t(sets.size());
        gpos.u16(1), gpos.u16(0), gpos.u16(4), gpos.u16(0), gpos.u16(setCount);
        const size_t offsets = gpos.size();
        for (uint16_t i = 0; i < setCount; ++i)
            gpos.u16(0);
        gpos.put16(table + 2, uint16_t(gpos.size() - table)); // coverage
        gpos.u16(1), gpos.u16(setCount);
        for (auto& [first, pairs] : sets)
            gpos.u16(first);
        uint16_t i = 0;
        for (auto& [first, pairs] : sets) {
            gpos.put16(offsets + 2 * i++, uint16_t(gpos.size() - table));
            std::sort(pairs.begin(), pairs.end());
            gpos.u16(uint16_t(pairs.size()));
            for (auto [second, value] : pairs)
                gpos.u16(second), gpos.s16(value);
        }
        (void)lookup;
    }

    Bytes font;
    font.u32(0x00010000), font.u16(uint16_t(tables.size())), font.u16(0), font.u16(0), font.u16(0);
    size_t offset = 12 + 16 * tables.size();
    for (auto& [tag, table] : tables) {
        for (char c : tag)
            font.u8(uint8_t(c));
        font.u32(0), font.u32(uint32_t(offset)), font.u32(uint32_t(table.size()));
        offset += (table.size() + 3) / 4 * 4;
    }
    for (auto& [tag, table] : tables) {
        font.data.insert(font.data.end(), table.data.begin(), table.data.end());
        font.pad(4);
    }
    return font.data;
}

// Glyphs: 0 missing, 1 space, 2 'A', 3 'V', 4 'x' (top at 1020), 5 'B'.
inline FontContents basicContents(bool withX = true)
{
    FontContents contents;
    contents.glyphs = {{0, 1000, false, 0, 0, 0, 0},
                   {' ', 600, false, 0, 0, 0, 0},
                   {'A', 1400, true, 50, 0, 1350, 1460},
                   {'V', 1300, true, 20, 0, 1280, 1460},
                   {withX ? uint32_t('x') : 0, 1100, true, 40, 0, 1060, 1020},
                   {'B', 1350, true, 150, 0, 1250, 1460}};
    return contents;
}

} // namespace testfont
