/*
 * Checks Font against a synthetic font from testfont::build, whose ascent 1974 and descent -426
 * span 2400 units, so a size of 24 maps one unit to 0.01 pixel. layout collects the GlyphPlacement
 * values forEachGlyph reports, and the tests check their pixel boxes, subpixel shifts, spacing,
 * kerning and decoded code points. Drawing goes through drawTextCentered, or through a
 * GlyphPainter used while the font's lock is held, into a Surface of RGBA8 pixels that the tests
 * compare whole. The glyph cache, cropped views, odd numeric input and the embedded font are
 * checked the same way.
 */
#include "graphics/embedded_font.h"
#include "graphics/font.h"

#include "core/errors.h"
#include "tests/graphics/test_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace norix;

namespace {

// Gathers every placement forEachGlyph reports, in order, at a 24-pixel size by default.
std::vector<GlyphPlacement> layout(const Font& font, std::string_view text, float penX = 0, float penY = 0,
                                   float spacing = 0, float size = 24)
{
    std::vector<GlyphPlacement> glyphs;
    font.forEachGlyph(penX, penY, spacing, size, text, [&](const GlyphPlacement& g) { glyphs.push_back(g); });
    return glyphs;
}

struct Surface {
    Surface(int w, int h, ColorRGBA8 fill = {10, 20, 30, 255}) : width(w), pixels(size_t(w) * h, fill) {}
    // Rows are packed, so the stride is width × 4 bytes for four-byte RGBA8 pixels; height follows
    // from the buffer size.
    ImageView<ColorRGBA8> view() { return {width, int32_t(pixels.size() / size_t(width)), int64_t(width) * 4, pixels.data()}; }
    int width;
    std::vector<ColorRGBA8> pixels;
};

void drawCentred(Font& font, const ImageView<ColorRGBA8>& view, std::string_view text, float cx, float cy,
                 float size, ColorRGBA8 color)
{
    drawTextCentered(font, view, text, cx, cy, size, 0, color);
}

} // namespace

class TestFont : public ::testing::Test {
protected:
    // bytes is declared before font, so it is built first and the Font is constructed from
    // finished data.
    TestFont() : bytes(testfont::build(testfont::basicContents())), font(bytes) {}
    std::vector<uint8_t> bytes;
    Font font;
};

TEST_F(TestFont, ReadsVerticalMetricsAndXHeight)
{
    EXPECT_EQ(font.ascent(), 1974);
    EXPECT_EQ(font.descent(), -426);
    // The x-height scales by size / 2400: 24 / 2400 × 1020 = 10.2 pixels.
    EXPECT_FLOAT_EQ(font.xHeightPixels(24), 24.0f / 2400 * 1020);
    EXPECT_EQ(font.xHeightPixels(0), 0.0f);

    const std::vector<uint8_t> noX = testfont::build(testfont::basicContents(false));
    // Without an x-height in the font the result is 19.74, the ascent 1974 at the same scale.
    EXPECT_FLOAT_EQ(Font(noX).xHeightPixels(24), 19.74f);
}

TEST_F(TestFont, PenSplitsIntoPixelsAndEighths)
{
    const float scale = 24.0f / 2400;
    struct Case {
        float penX, shift;
    };
    // The pen's fractional part is rounded to eighths. For 10.93, 0.93 × 8 = 7.44 gives 7/8 =
    // 0.875. For 10.97 the result is 8/8 = 1.0, which stays a shift rather than a carried pixel.
    // For -0.3 the pen floors to -1, and its 0.7 gives 6/8 = 0.75.
    for (Case c : {Case{10.97f, 1.0f}, Case{10.93f, 0.875f}, Case{10.0f, 0.0f}, Case{-0.3f, 0.75f}}) {
        const GlyphPlacement g = layout(font, "A", c.penX, 5.5f)[0];
        EXPECT_EQ(g.shiftX, c.shift) << c.penX;
        EXPECT_EQ(g.shiftY, 0.5f);
        const int32_t fx = int32_t(std::floor(c.penX));
        // Glyph A spans 50 to 1350 units across and -1460 to 0 down, so its box is the floored pen
        // plus the scaled extent moved by the shift.
        EXPECT_EQ(g.box.minX, fx + int32_t(std::floor(50 * scale + c.shift))) << c.penX;
        EXPECT_EQ(g.box.maxX, fx + int32_t(std::ceil(1350 * scale + c.shift))) << c.penX;
        EXPECT_EQ(g.box.minY, 5 + int32_t(std::floor(-1460 * scale + 0.5f)));
        EXPECT_EQ(g.box.maxY, 5 + 1); // ceil(0 + 0.5)
    }
}

TEST_F(TestFont, SpacesAdvanceAndLetterSpacingFollowsEveryGlyph)
{
    const auto plain = layout(font, "A B");
    const auto spaced = layout(font, "A B", 0, 0, 2);
    ASSERT_EQ(plain.size(), 3u);
    // The space has an empty box at its pen point, 14.
    EXPECT_EQ(plain[1].box, (IntRect{14, 0, 14, 0})); // 1400 units at 0.01 px per unit
    EXPECT_EQ(spaced[1].box.minX, 16);
    // Spacing 2 follows each of the two glyphs before B, so B moves by 4.
    EXPECT_EQ(spaced[2].box.minX, plain[2].box.minX + 4);
    EXPECT_EQ(plain[2].codePoint, uint32_t('B'));
    EXPECT_EQ(plain[2].index, 2);

    GlyphMeasure measure{{1, 2, 3, 4}};
    font.forEachGlyph(0, 0, 0, 24, "", measure);
    EXPECT_EQ(measure.box, (IntRect{1, 2, 3, 4}));
    // For "A" the pen after the glyph is not added, so the box equals A's alone.
    font.forEachGlyph(0, 0, 9, 24, "A", measure); // the spacing after the last glyph doesn't count
    EXPECT_EQ(measure.box, plain[0].box);
    // The space's pen point is 14 + 9 = 23, which stretches the box to maxX 23.
    font.forEachGlyph(0, 0, 9, 24, "A ", measure); // a trailing space adds its pen point
    EXPECT_EQ(measure.box, (IntRect{plain[0].box.minX, plain[0].box.minY, 23, plain[0].box.maxY}));
}

TEST_F(TestFont, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case {
        const char* text;
        std::vector<uint32_t> codePoints;
    };
    // Each byte that cannot start or continue a valid sequence yields its own U+FFFD, so rejected
    // sequences give one replacement per byte.
    const Case cases[] = {
        {"A\xE2\x82\xAC" "B", {'A', 0x20AC, 'B'}},
        {"A\xFF" "B", {'A', 0xFFFD, 'B'}},
        {"\xE2\x82", {0xFFFD, 0xFFFD}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},             // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // surrogate
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}}, // past U+10FFFF
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        for (const GlyphPlacement& g : layout(font, c.text))
            got.push_back(g.codePoint);
        EXPECT_EQ(got, c.codePoints) << c.text;
    }
}

TEST(FontKerning, UsesKernPairsOnlyAndNeverTheFirstGlyph)
{
    const float scale = 24.0f / 2400;
    testfont::FontContents contents = testfont::basicContents();
    contents.kernPairs = {{2, 3, -100}, {0, 2, -500}}; // A V; missing glyph (nothing before) A
    contents.gposPairs = {{2, 3, -300}};
    const std::vector<uint8_t> both = testfont::build(contents);
    Font font(both);
    // kernAdvance reads the kern pair only; the GPOS pair of -300 is not used.
    EXPECT_EQ(font.trueType().kernAdvance('A', 'V'), -100);
    const auto av = layout(font, "AV");
    // The pair with glyph 0 must not move A, the first glyph.
    EXPECT_EQ(av[0].box.minX, int32_t(std::floor(50 * scale)));
    // V's pen is 14 - 1 = 13 pixels; with no fraction, its box starts at 13 + floor(0.2) = 13.
    const float penV = 1400 * scale - 100 * scale;
    EXPECT_EQ(av[1].box.minX, int32_t(std::floor(penV)) +
                                  int32_t(std::floor(20 * scale + std::round(8 * (penV - std::floor(penV))) / 8)));

    contents.kernPairs.clear();
    const std::vector<uint8_t> gposOnly = testfont::build(contents);
    Font unkerned(gposOnly);
    EXPECT_EQ(unkerned.trueType().kernAdvance('A', 'V'), 0);
    // With only the GPOS pair left, V sits at the unkerned 14.
    EXPECT_EQ(layout(unkerned, "AV")[1].box.minX, 14);
}

TEST_F(TestFont, DrawingTwiceRendersEachGlyphOnce)
{
    Surface surface(80, 30);
    // Drawing A, V and x fills the cache with at least three glyphs.
    drawCentred(font, surface.view(), "AVAx", 40.25f, 15.5f, 20, {255, 255, 255, 255});
    const uint64_t cached = font.cachedGlyphCount();
    EXPECT_GE(cached, 3u);
    const std::vector<ColorRGBA8> first = surface.pixels;
    // The identical draw must reuse cached glyphs only.
    drawCentred(font, surface.view(), "AVAx", 40.25f, 15.5f, 20, {255, 255, 255, 255});
    EXPECT_EQ(font.cachedGlyphCount(), cached);
    // Moving the centre half a pixel changes the subpixel eighths, so new cache entries appear.
    drawCentred(font, surface.view(), "AVAx", 40.75f, 15.5f, 20, {255, 255, 255, 255});
    EXPECT_GT(font.cachedGlyphCount(), cached);
    int inked = 0;
    for (const ColorRGBA8& p : first)
        inked += p.r == 254; // (255 x 255 + 128) >> 8: full coverage of white
    EXPECT_GT(inked, 50); // the rectangles' interiors are fully covered
}

TEST_F(TestFont, OneViewEqualsItsTwoHalves)
{
    Surface whole(60, 24), halves(60, 24);
    const ColorRGBA8 ink{240, 120, 60, 200};
    bool straddles = false; // some glyph must be cut by the split for the test to mean anything
    GlyphMeasure m;
    font.forEachGlyph(0, 0, 0, 22, "AVxB", m);
    for (const GlyphPlacement& g : layout(font, "AVxB", 0.4f, 0.6f, 0, 22)) {
        // Each glyph's left edge in surface coordinates, with the measured box centred on 30. A
        // glyph straddles when it crosses column 29, where the split below falls.
        const int32_t left = g.box.minX + 30 - (m.box.minX + m.box.maxX) / 2;
        straddles |= left < 29 && left + g.box.width() > 29;
    }
    EXPECT_TRUE(straddles);
    drawCentred(font, whole.view(), "AVxB", 30.4f, 12.6f, 22, ink);
    const ImageView<ColorRGBA8> view = halves.view();
    // Each half is drawn with the centre moved by the crop origin, so glyphs land on the same
    // absolute pixels as in the whole surface.
    for (IntRect part : {IntRect{0, 0, 29, 24}, IntRect{29, 0, 60, 24}})
        drawCentred(font, view.cropped(part), "AVxB", 30.4f - float(part.minX), 12.6f - float(part.minY), 22, ink);
    EXPECT_EQ(whole.pixels, halves.pixels);
    Surface rows(60, 24);
    // The same must hold for a split between rows 9 and 10.
    for (IntRect part : {IntRect{0, 0, 60, 10}, IntRect{0, 10, 60, 24}})
        drawCentred(font, rows.view().cropped(part), "AVxB", 30.4f - float(part.minX), 12.6f - float(part.minY), 22, ink);
    EXPECT_EQ(whole.pixels, rows.pixels);
}

TEST_F(TestFont, BlendRoundsAndSetsAlphaOverTheWholeBox)
{
    Surface surface(40, 30, {100, 100, 100, 255});
    {
        // The lock is held for as long as GlyphPainter is used directly.
        LazyMutexLock lock(font.lock());
        GlyphPainter painter{0, 0, &font, surface.view(), surface.view().bounds(), {200, 0, 255, 0}};
        font.forEachGlyph(2, 25, 0, 24, "A", painter);
    }
    const ColorRGBA8 inside = surface.pixels[size_t(15) * 40 + 10];
    // (10,15) lies in a fully covered part of A drawn at pen (2,25). Each channel is therefore (c
    // × 255 + 128) >> 8 regardless of the grey background, and alpha takes the colour's 0.
    EXPECT_EQ(inside, (ColorRGBA8{(200 * 255 + 128) >> 8, 128 >> 8, (255 * 255 + 128) >> 8, 0}));
    // Column 39 lies outside A's box and keeps alpha 255.
    EXPECT_EQ(surface.pixels[size_t(15) * 40 + 39].a, 255); // outside the glyph box
}

TEST_F(TestFont, OddInputStaysBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Surface surface(16, 16);
    const std::vector<ColorRGBA8> before = surface.pixels;
    LazyMutexLock lock(font.lock());
    GlyphPainter painter{0, 0, &font, surface.view(), surface.view().bounds(), {0, 0, 0, 255}};
    // A NaN pen, infinite, huge and negative sizes, and huge spacing must all draw nothing.
    font.forEachGlyph(nan, inf, nan, nan, "AV", painter);
    font.forEachGlyph(-1e30f, 1e30f, 1e30f, 1e9f, "AV", painter);
    font.forEachGlyph(3, 12, 0, -5, "AV", painter);
    // A painter origin of 100000, -100000 puts every glyph far off the surface.
    GlyphPainter outside{100000, -100000, &font, surface.view(), surface.view().bounds(), {0, 0, 0, 255}};
    font.forEachGlyph(0, 0, 0, 24, "AVAVAV", outside);
    drawTextCentered(font, surface.view(), "AV", nan, 8, 12, 0, {255, 0, 0, 255});
    drawTextCentered(font, surface.view(), "AV", 8, -inf, 12, 0, {255, 0, 0, 255});
    // Any write at all would change the surface.
    EXPECT_EQ(surface.pixels, before);
}

TEST(Font, RejectsDataWithoutTheTablesItNeeds)
{
    const uint8_t junk[64] = {0, 1, 0, 0};
    // Junk, empty data and a font cut to 40 bytes must all throw ParseError.
    EXPECT_THROW(Font(std::span<const uint8_t>(junk)), ParseError);
    EXPECT_THROW(Font(std::span<const uint8_t>()), ParseError);
    std::vector<uint8_t> cut = testfont::build(testfont::basicContents());
    cut.resize(40);
    EXPECT_THROW(Font{cut}, ParseError);
}

TEST(EmbeddedFont, ParsesAndRendersLatinText)
{
    Font font(embeddedFontData());
    EXPECT_GT(font.ascent(), 0);
    EXPECT_LT(font.descent(), 0);
    // The x-height at 24 pixels must fall between 8 and 14.
    EXPECT_GT(font.xHeightPixels(24), 8.0f);
    EXPECT_LT(font.xHeightPixels(24), 14.0f);
    Surface surface(120, 30, {0, 0, 0, 255});
    drawCentred(font, surface.view(), "Zarn 1.0 kHz \xC2\xB5s", 60, 15, 16, {255, 255, 255, 255});
    int lit = 0;
    for (const ColorRGBA8& p : surface.pixels)
        lit += p.r > 128;
    EXPECT_GT(lit, 100);
    // Both non-ASCII code points must map to real glyphs, not glyph 0.
    for (const GlyphPlacement& g : layout(font, "\xC2\xB5\xE2\x80\xA6"))
        EXPECT_NE(font.trueType().findGlyphIndex(g.codePoint), 0) << g.codePoint;
}
