/*
 * Implements the clickable dot. A press anywhere in the element writes the stored value to the
 * parameter as one open-set-close gesture. The PBR draw paints a disc, or a square when shape is
 * 1, centred in the element, into the diffuse map only, clipped to each dirty rectangle. Depth and
 * material are left untouched.
 */
#include "gui/ui_clickable_value.h"

#include "graphics/draw.h"
#include "gui/disc_paint.h"
#include "gui/ui_context.h"

namespace norix {

UIClickableValue::UIClickableValue(UIContext& context, FloatParameter& parameter, float value)
    : UIElement(context, ElementFlags::pbrLayer), parameter_(parameter), value_(value)
{
}

bool UIClickableValue::mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState&)
{
    // The open and close bracket the single set so the host sees one complete edit; the press
    // position, button and modifiers play no part.
    parameter_.openEditGesture();
    parameter_.setFromEditor(double(value_));
    parameter_.closeEditGesture();
    return true;
}

void UIClickableValue::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>&,
                                    const ImageView<ColorRGBA8>&, std::span<const IntRect> dirtyRects)
{
    const bool hovered = context().hovered == this;
    // The hover test comes first, so with onlyWhenHovered nothing is painted until pointerEntered
    // has invalidated the element.
    if ((onlyWhenHovered && !hovered) || (shape != 0 && shape != 1))
        return;
    const ColorRGBA8 c = hovered ? hoverColor : color;
    const IntRect p = position();
    // These are the element's centre in local pixels: a 7-pixel-wide element gives (7 - 1) / 2 =
    // 3, its middle pixel.
    const float cx = onSubpixelGrid(float(p.width() - 1) / 2.0f), cy = onSubpixelGrid(float(p.height() - 1) / 2.0f);
    const float r = onSubpixelGrid(radius);
    for (const IntRect& dirty : dirtyRects) {
        const IntRect area = dirty.intersected(diffuseMap.bounds());
        if (area.empty())
            continue;
        const ImageView<ColorRGBA8> view = diffuseMap.cropped(area);
        if (shape == 1) {
            // The square is placed in the cropped view's own coordinates, so the centre is shifted
            // by the view's corner; the disc call receives the area instead.
            const float x = cx - float(area.minX), y = cy - float(area.minY);
            fillRectFloatRGBA8(view, x - r, y - r, x + r, y + r, c, alpha);
        } else {
            blendDiscRGBA8(view, area, cx, cy, r - 1.0f, r, c, alpha);
        }
    }
}

} // namespace norix
