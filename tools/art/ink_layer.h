#pragma once
// A transparent RGBA picture that text and thin shapes are inked onto: the overlay and the logo.
//
// Each item is rasterised to coverage first (text through the editor's Font: its layout and its
// glyph cache; shapes as anti-aliased rectangles and discs) and then laid over the picture with
// straight alpha. Pixels nothing covers stay fully transparent and carry the neutral colour given
// at construction, so that resampling the picture never pulls dark fringes into the ink.
// The bounds of every item are kept, labelled, so callers can check where ink went.
#include "graphics/font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::art {

enum class Align { left, centre, right };

struct InkItem {
    std::string label;
    norix::IntRect bounds; // pixels that received any coverage
};

class InkLayer {
public:
    InkLayer(int32_t width, int32_t height, norix::ColorRGBA8 neutral);

    // Text with its baseline at y, aligned at x by its inked extent.
    void text(norix::Font& font, std::string_view text, float x, float baseline, float size, float letterSpacing,
              Align align, norix::ColorRGBA8 colour);
    // Text centred on (cx, cy) by its inked box.
    void textCentred(norix::Font& font, std::string_view text, float cx, float cy, float size, float letterSpacing,
                     norix::ColorRGBA8 colour);
    void rect(std::string_view label, float x1, float y1, float x2, float y2, norix::ColorRGBA8 colour);
    void disc(std::string_view label, float cx, float cy, float radius, norix::ColorRGBA8 colour);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const std::vector<norix::ColorRGBA8>& pixels() const { return pixels_; }
    std::vector<uint8_t> bytes() const;
    const std::vector<InkItem>& items() const { return items_; }

private:
    void drawGlyphs(norix::Font& font, std::string_view text, float penX, float penY, float size, float letterSpacing);
    void commit(std::string_view label, norix::ColorRGBA8 colour);

    int32_t width_, height_;
    std::vector<norix::ColorRGBA8> pixels_;
    std::vector<float> coverage_; // the item being inked
    norix::IntRect touched_;      // the part of coverage_ it wrote
    std::vector<InkItem> items_;
};

} // namespace zarn::art
