/*
 * Draws one caption centred on the element into the diffuse map and, when clickable, opens link in
 * the platform browser on a press. Each setter invalidates the element before storing its value.
 * Hover and drag transitions repaint only clickable labels, since only their emission depends on
 * those states.
 */
#include "gui/ui_label.h"

#include "gui/ui_context.h"
#include "platform/link_opener.h"

#include <algorithm>

namespace norix {

namespace {

constexpr CursorKind linkCursor = CursorKind(1);

} // namespace

UILabel::UILabel(UIContext& context, Font& font, std::string caption)
    : UIElement(context, ElementFlags::pbrLayer | ElementFlags::animated), font_(&font), caption_(std::move(caption))
{
    setHoverCursor(linkCursor);
}

Font& UILabel::setTypeface(Font& font)
{
    invalidateAll(DrawLayer::own);
    font_ = &font;
    return *font_;
}

const std::string& UILabel::setCaption(std::string caption)
{
    invalidateAll(DrawLayer::own);
    caption_ = std::move(caption);
    return caption_;
}

float UILabel::setGlyphSize(float size)
{
    invalidateAll(DrawLayer::own);
    return glyphSize_ = size;
}

float UILabel::setGlyphGap(float gap)
{
    invalidateAll(DrawLayer::own);
    return glyphGap_ = gap;
}

ColorRGBA8 UILabel::setInkColor(ColorRGBA8 color)
{
    invalidateAll(DrawLayer::own);
    return inkColor_ = color;
}

void UILabel::centreOnPoint(int32_t x, int32_t y)
{
    GlyphMeasure measure;
    // Measured at pen (0, 0): only the box's width and height are used.
    font_->forEachGlyph(0, 0, glyphGap_, glyphSize_, caption_, measure);
    const int32_t hw = measure.box.width() / 2, hh = measure.box.height() / 2;
    // Example: a 41 x 15 box gives hw 20 and hh 7, so centring on (100, 50) gives {79, 42, 121,
    // 58}.
    setPosition({x - hw - 1, y - hh - 1, x + hw + 1, y + hh + 1});
}

bool UILabel::mouseDown(int32_t, int32_t, PointerButton, bool isDoubleClick, const MouseState&)
{
    if (!clickable)
        return false;
    // The second press of a double click still takes the click but does not open the link again.
    if (!isDoubleClick)
        platform::openLinkInBrowser(link);
    return true;
}

void UILabel::repaintWhenClickable()
{
    if (clickable)
        invalidateAll(DrawLayer::own);
}

void UILabel::dragBegan()
{
    repaintWhenClickable();
}

void UILabel::dragEnded()
{
    repaintWhenClickable();
}

void UILabel::pointerEntered()
{
    repaintWhenClickable();
}

void UILabel::pointerLeft()
{
    repaintWhenClickable();
}

void UILabel::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>&,
                           const ImageView<ColorRGBA8>&, std::span<const IntRect> dirtyRects)
{
    UIContext& ui = context();
    int32_t emission = inkColor_.a;
    // Hover is tested first, so a pressed label under the pointer gets +40, and +80 applies only
    // when dragged off it; alpha 200 + 80 clamps to 255 below.
    if (clickable && ui.hovered == this)
        emission += 40;
    else if (clickable && ui.dragged == this)
        emission += 80;
    const ColorRGBA8 ink{inkColor_.r, inkColor_.g, inkColor_.b, uint8_t(std::min(emission, 255))};
    const IntRect p = position();
    // Element-local centre, shifted by each dirty rectangle's origin because the view is cropped
    // to it.
    const float cx = float(p.width()) / 2.0f, cy = float(p.height()) / 2.0f;
    for (const IntRect& r : dirtyRects)
        drawTextCentered(*font_, diffuseMap.cropped(r), caption_, cx - float(r.minX), cy - float(r.minY), glyphSize_,
                         glyphGap_, ink);
}

} // namespace norix
