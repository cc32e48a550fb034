#pragma once
// UILabel: one line of text centred in the element on the diffuse map, optionally a link. The
// ink's alpha is the emission written under the glyphs; a clickable label adds 40 while hovered
// (or 80 while pressed and not hovered).
//
// Threads: input, setters and centreOnPoint [UI thread]; drawing [pool worker] holds the font's
// lock for each dirty rectangle, since other widgets draw with the same font.
#include "graphics/font.h"
#include "gui/ui_element.h"

#include <string>

namespace norix {

class UILabel : public UIElement {
public:
    // [UI thread] font is borrowed and must outlive the label; caption is UTF-8.
    UILabel(UIContext& context, Font& font, std::string caption);

    bool clickable = false;
    std::string link = "https://example.com/";

    // Each setter repaints the element, then stores the value and returns it; none moves the label.
    Font& typeface() const { return *font_; }
    Font& setTypeface(Font& font);
    const std::string& caption() const { return caption_; }
    const std::string& setCaption(std::string caption);
    float glyphSize() const { return glyphSize_; }
    float setGlyphSize(float size);
    float glyphGap() const { return glyphGap_; }
    float setGlyphGap(float gap);
    ColorRGBA8 inkColor() const { return inkColor_; }
    ColorRGBA8 setInkColor(ColorRGBA8 color);

    // [UI thread] Moves the label so that its caption's box (measured at pen (0, 0), half sides
    // hw and hh by integer division) is centred on (x, y) with a pixel to spare on each side:
    // [x - hw - 1, x + hw + 1) x [y - hh - 1, y + hh + 1). Repaints the old and the new place.
    void centreOnPoint(int32_t x, int32_t y);

    // A clickable label opens its link (once per double click) and takes the click; any other
    // label lets it fall through to the elements beneath.
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragEnded() override;
    void pointerEntered() override;
    void pointerLeft() override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;

private:
    void repaintWhenClickable();

    Font* font_;
    std::string caption_;
    float glyphSize_ = 16.0f;
    float glyphGap_ = 0.0f;
    ColorRGBA8 inkColor_{0, 0, 0, 0};
};

} // namespace norix
