/*
 * Collects typed characters while editing and draws them centred over a flat background. A click
 * turns editing on and the pointer leaving the box turns it off. keyPressed maps each key through
 * mapKeyToChar and appends or erases one character, then repaints.
 */
#include "gui/ui_text_box.h"

namespace norix {

char UITextBox::mapKeyToChar(KeyCode key)
{
    const int32_t k = int32_t(key);
    if (key == KeyCode::space)
        return ' ';
    // Only key codes inside the contiguous digit and letter ranges map to characters, by offset
    // from the range's first code.
    if (k >= int32_t(KeyCode::digit0) && k < int32_t(KeyCode::digit0) + 10)
        return char('0' + k - int32_t(KeyCode::digit0));
    if (k >= int32_t(KeyCode::lowerA) && k < int32_t(KeyCode::lowerA) + 26)
        return char('a' + k - int32_t(KeyCode::lowerA));
    if (k >= int32_t(KeyCode::upperA) && k < int32_t(KeyCode::upperA) + 26)
        return char('A' + k - int32_t(KeyCode::upperA));
    // Delete erases like backspace: with no caret, there is nothing after the text to delete,
    // and a control character in the text would only draw as a missing glyph.
    if (key == KeyCode::backspace || key == KeyCode::deleteKey)
        return eraseMarker;
    // Zero tells keyPressed that the key types nothing.
    return 0;
}

UITextBox::UITextBox(UIContext& context, Font& font, int32_t textSize)
    : UIElement(context, ElementFlags::pbrLayer), textSize(textSize), font_(font)
{
}

bool UITextBox::mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState&)
{
    editing_ = true;
    invalidateAll(DrawLayer::own);
    return true;
}

void UITextBox::pointerEntered()
{
    invalidateAll(DrawLayer::own);
}

void UITextBox::pointerLeft()
{
    editing_ = false;
    invalidateAll(DrawLayer::own);
}

bool UITextBox::keyPressed(KeyCode key)
{
    // When not editing, the key is left for other handlers.
    if (!editing_)
        return false;
    const char c = mapKeyToChar(key);
    if (c == eraseMarker) {
        if (!text_.empty())
            text_.pop_back();
    } else if (c != 0) {
        text_.push_back(c);
    }
    invalidateAll(DrawLayer::own);
    // While editing, every key is consumed, including those that change nothing.
    return true;
}

void UITextBox::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>&,
                             const ImageView<ColorRGBA8>&, std::span<const IntRect> dirtyRects)
{
    const IntRect p = position();
    // The centre is in element coordinates; each cropped view is shifted by its rectangle's
    // origin, so every dirty rectangle draws its part of the same centred text.
    const float cx = float(p.width()) / 2.0f, cy = float(p.height()) / 2.0f;
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(diffuseMap.bounds());
        if (r.empty())
            continue;
        const ImageView<ColorRGBA8> view = diffuseMap.cropped(r);
        fillView(view, backgroundColor);
        drawTextCentered(font_, view, text_, cx - float(r.minX), cy - float(r.minY), float(textSize), 0.5f, textColor);
    }
}

} // namespace norix
