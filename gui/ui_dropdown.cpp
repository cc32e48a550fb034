/*
 * Implements the dropdown list box. itemHeight and itemAt turn an element-local y into an item
 * index, and mouseDown, hitTest and drawBuffered all go through them, so the open and closed
 * states agree on the rows. Clicks change the parameter only through select, as a full gesture,
 * and the parameter's notification then invalidates the box. An optional item picture is resampled
 * at relayout to the element width and n rows; drawBuffered uses it only while its size still
 * matches.
 */
#include "gui/ui_dropdown.h"

#include "graphics/draw.h"
#include "gui/raw_image_blend.h"
#include "gui/ui_context.h"

namespace norix {

UIDropdown::UIDropdown(UIContext& context, IntegerParameter& parameter, Font& font, std::vector<std::string> labels)
    : UIBufferedElementRaw(context, ElementFlags::rawLayer),
      parameter_(parameter),
      font_(font),
      labels_(std::move(labels))
{
    // This only records the listener; it hears the parameter after startListening.
    listenTo(parameter_, *this);
}

int32_t UIDropdown::itemHeight() const
{
    // The result is truncated: height 100 with 3 items gives 33, leaving one unused pixel row at
    // the bottom.
    return int32_t(float(position().height()) / float(itemCount()));
}

int32_t UIDropdown::itemAt(int32_t y) const
{
    const int32_t h = itemHeight();
    // A zero height would divide by zero below; a negative y lies above the box.
    if (h <= 0 || y < 0)
        return -1;
    const int32_t r = y / h;
    if (open_)
        return r < itemCount() ? r : -1;
    // Closed, only row 0 exists and stands for the selected item, so y = 40 with h = 20 gives -1.
    return r == 0 ? selected() : -1;
}

void UIDropdown::setItemImage(OwnedImage<ColorRGBA8> image)
{
    itemImage_ = std::make_unique<OwnedImage<ColorRGBA8>>(std::move(image));
    drawLabels = false;
    // Emptying the scaled copy makes drawing skip the picture until relayout resamples it.
    scaledItemImage_.resize(0, 0);
}

void UIDropdown::relayout()
{
    if (!itemImage_)
        return;
    const IntRect p = position();
    // The height is itemCount times itemHeight rather than the element height, so each picture
    // slice is exactly one row.
    resamplePicture(context().ownedBlockRef(), itemImage_->view(), p.width(), itemCount() * itemHeight(),
                    scaledItemImage_);
}

void UIDropdown::close()
{
    open_ = false;
    invalidateAll(DrawLayer::own);
}

void UIDropdown::select(int32_t value)
{
    parameter_.openEditGesture();
    parameter_.setFromEditor(value);
    parameter_.closeEditGesture();
}

bool UIDropdown::hitTest(int32_t x, int32_t y)
{
    // Closed, only row 0 hits, so the rest of the list rectangle lets the pointer through to the
    // elements below.
    return UIElement::hitTest(x, y) && itemAt(y) != -1;
}

bool UIDropdown::mouseDown(int32_t, int32_t y, PointerButton, bool, const MouseState& state)
{
    const int32_t h = itemHeight();
    if (h <= 0)
        return false;
    const int32_t r = y < 0 ? -1 : y / h;
    // A press above an open list closes it without selecting anything.
    if (open_ && r < 0) {
        close();
        return true;
    }
    // Closed, only row 0 takes a press; false leaves the press unhandled.
    if (!open_ && r != 0)
        return false;
    const int32_t e = itemAt(y);
    // Alt resets to the default; on an open list the press must still be on an item.
    if (state.altDown && e != -1) {
        select(parameter_.defaultValue());
        if (open_)
            close();
        return true;
    }
    if (!open_) {
        open_ = true;
        invalidateAll(DrawLayer::own);
        return true;
    }
    // On an open list, a press below the last item (e == -1) closes it without changing the value.
    if (e != -1)
        select(parameter_.minimum() + e);
    close();
    return true;
}

void UIDropdown::mouseMoved(int32_t, int32_t y, int32_t, int32_t, const MouseState&)
{
    hoverY_ = y;
    invalidateAll(DrawLayer::own);
}

void UIDropdown::focusLost()
{
    if (open_)
        close();
}

void UIDropdown::drawBuffered(const ImageView<ColorRGBA8>& pixels, const ImageView<ColorL8>& opacity)
{
    const int32_t h = itemHeight(), w = pixels.width;
    if (h <= 0 || w <= 0)
        return;
    const int32_t s = selected();
    const bool hovered = context().hovered == this;
    // hoverY_ keeps its last value after the pointer leaves, so row highlighting also checks
    // hovered.
    const int32_t k = itemAt(hoverY_);
    const int32_t rows = open_ ? itemCount() : 1;
    // The picture is used only while its scaled copy matches this width and row height; after a
    // resize it is skipped until relayout has run.
    const bool pictures = itemImage_ && scaledItemImage_.height() == itemCount() * h && scaledItemImage_.width() == w;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t item = open_ ? i : s;
        // Colour priority: an open list's hovered row, then its selected row; closed, the single
        // row takes selectedColor while the pointer is over it.
        ColorRGBA8 c = itemColor;
        if (open_ && hovered && i == k)
            c = hoverColor;
        else if (open_ && i == s)
            c = selectedColor;
        else if (!open_ && hovered && hoverY_ >= 0 && hoverY_ < h)
            c = selectedColor;
        const IntRect row = IntRect{0, i * h, w, (i + 1) * h}.intersected(pixels.bounds());
        // A row past the buffer's bottom is empty, and so is every row after it, so the loop
        // stops.
        if (row.empty())
            break;
        fillRectFloatRGBA8(pixels, 0.0f, float(i * h), float(w), float((i + 1) * h), c, 1.0f);
        // Coverage on the Raw layer follows the row colour's alpha.
        fillView(opacity.cropped(row), ColorL8{c.a});
        if (pictures && item >= 0 && item < itemCount()) {
            const ImageView<ColorRGBA8> target = pixels.cropped(row);
            const ImageView<const ColorRGBA8> picture = scaledItemImage_.view().cropped({0, item * h, w, (item + 1) * h});
            for (int32_t y = 0; y < target.height; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const ColorRGBA8 p = picture.at(x, y);
                    ColorRGBA8& d = target.at(x, y);
                    d = {blendOpacity8(p.r, d.r, p.a), blendOpacity8(p.g, d.g, p.a), blendOpacity8(p.b, d.b, p.a),
                         blendOpacity8(p.a, d.a, p.a)};
                }
        }
        // Items beyond the label list draw no text, so a short list leaves some rows blank.
        if (drawLabels && item >= 0 && size_t(item) < labels_.size())
            drawTextCentered(font_, pixels, labels_[size_t(item)], float(w) / 2.0f, float(i * h) + float(h) / 2.0f,
                             textSize, 0.0f, textColor);
    }
}

} // namespace norix
