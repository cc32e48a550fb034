#pragma once
// UITextBox: a one-line text entry on the PBR layer: a flat rectangle of backgroundColor with the
// text centred on it (diffuse map only; the ink's alpha is the emission under the glyphs). A click
// starts editing and the pointer leaving the box ends it, whatever happens to the keyboard focus.
// Plain 8-bit characters; no caret, selection or clipboard.
//
// Keys while editing (all consumed): space, digits (top row and keypad), letters, shifted
// letters append; backspace and delete remove the last character; every other key adds nothing.
//
// Threads: input [UI thread]; drawing [pool worker] holds the font's lock.
#include "graphics/font.h"
#include "gui/ui_element.h"

#include <string>
#include <string_view>

namespace norix {

class UITextBox : public UIElement {
public:
    // The character a key types: 0 for none, eraseMarker for "remove the last character".
    static constexpr char eraseMarker = 9;
    static char mapKeyToChar(KeyCode key);

    // [UI thread] font is borrowed and must outlive the box.
    UITextBox(UIContext& context, Font& font, int32_t textSize);

    int32_t textSize;
    ColorRGBA8 textColor{230, 230, 235, 40};
    ColorRGBA8 backgroundColor{40, 42, 48, 0};

    bool editing() const { return editing_; }
    std::string_view enteredText() const { return text_; }

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void pointerEntered() override;
    void pointerLeft() override;
    bool keyPressed(KeyCode key) override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;

private:
    Font& font_;
    bool editing_ = false;
    std::string text_;
};

} // namespace norix
