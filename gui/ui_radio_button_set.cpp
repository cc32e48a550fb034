/*
 * Draws a vertical column of round radio buttons, one equal-height row per integer value. A click
 * picks the row under the pointer in one edit gesture, and pointer moves record the hovered y.
 * stepAnimation eases one light level per row toward the selected index. The paint path writes
 * each row's emission, a soft depth disc, button and lamp discs, and a material disc into the
 * dirty areas.
 */
#include "gui/ui_radio_button_set.h"

#include "graphics/drawex.h"
#include "gui/disc_paint.h"
#include "gui/easing.h"
#include "gui/ui_context.h"

#include <algorithm>

namespace norix {

UIRadioButtonSet::UIRadioButtonSet(UIContext& context, IntegerParameter& parameter)
    : ValueListeningElement(context, ElementFlags::pbrLayer | ElementFlags::animated),
      parameter_(parameter),
      lightLevels_(size_t(std::max(1, parameter.maximum() - parameter.minimum() + 1)), 0.0f)
{
    listenTo(parameter_, *this);
}

int32_t UIRadioButtonSet::rowHeight() const
{
    // Integer division: a 100-pixel element with a buttonCount() of 3 gets 33-pixel rows, and the
    // bottom pixel row belongs to none.
    return position().height() / buttonCount();
}

bool UIRadioButtonSet::mouseDown(int32_t, int32_t y, PointerButton, bool, const MouseState&)
{
    const int32_t h = rowHeight();
    // Refuses clicks below the last full row, and any click when rows have zero height because the
    // element is shorter than the button count.
    if (h <= 0 || y >= buttonCount() * h)
        return false;
    parameter_.openEditGesture();
    // The max with 0 handles a y above the element's top.
    const int32_t row = std::max(0, int32_t(float(y) / float(h)));
    parameter_.setFromEditor(parameter_.minimum() + std::min(buttonCount(), row));
    parameter_.closeEditGesture();
    return true;
}

void UIRadioButtonSet::mouseMoved(int32_t, int32_t y, int32_t, int32_t, const MouseState&)
{
    // Every move repaints the whole element, since the hovered row is derived from hoverY_ only
    // when drawing.
    hoverY_ = y;
    invalidateAll(DrawLayer::own);
}

void UIRadioButtonSet::stepAnimation(double dt, double)
{
    const int32_t s = selected();
    bool changed = false;
    for (int32_t i = 0; i < buttonCount(); ++i)
        changed |= easeTowards(lightLevels_[size_t(i)], i == s ? 1.0f : 0.0f, animationSpeed, dt);
    if (changed)
        invalidateAll(DrawLayer::own);
}

void UIRadioButtonSet::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                                    const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    const int32_t h = rowHeight();
    if (h <= 0)
        return;
    const int32_t s = selected();
    // The row from hoverY_ counts only while the context marks this element hovered, so a leftover
    // value after leaving draws no highlight.
    const int32_t hoveredRow = context().hovered == this ? int32_t(float(hoverY_) / float(h)) : -1;
    const float radius = buttonRadius, light = 0.7f * buttonRadius;
    const IntRect inside = diffuseMap.bounds().intersected(depthMap.bounds()).intersected(materialMap.bounds());
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(inside);
        if (r.empty())
            continue;
        const ImageView<ColorRGBA8> diffuse = diffuseMap.cropped(r), material = materialMap.cropped(r);
        const ImageView<ColorL16> depth = depthMap.cropped(r);
        for (int32_t j = 0; j < buttonCount(); ++j) {
            // Hover lights only unselected rows; the selected row shows its state through the lamp
            // disc.
            const uint8_t emission = j == hoveredRow && j != s ? 30 : 0;
            const IntRect row = IntRect{r.minX, j * h, r.maxX, (j + 1) * h}.intersected(r);
            for (int32_t y = row.minY; y < row.maxY; ++y)
                for (int32_t x = row.minX; x < row.maxX; ++x)
                    diffuseMap.at(x, y).a = emission;
            // Every disc centre sits 0.85 h / 2 from the left before snapping by onSubpixelGrid:
            // with h = 40 that is 17.
            const float cx = onSubpixelGrid(0.85f * float(h) / 2.0f), cy = float(j * h) + float(h) / 2.0f;
            // The depth disc takes coordinates in the cropped view, hence the shift by r's corner;
            // the blend calls take r and the element-space centre.
            fillSoftDiscL16(depth, cx - float(r.minX), cy - float(r.minY), 0.0f, radius, ColorL16{40000}, 0.5f);
            blendDiscRGBA8(diffuse, r, cx, cy, radius - 1.0f, radius, buttonDiffuse);
            const ColorRGBA8 lamp{lightColor[0], lightColor[1], lightColor[2],
                                  uint8_t(20 + int32_t(225.0f * lightLevels_[size_t(j)]))};
            blendDiscRGBA8(diffuse, r, cx, cy - 1.0f, light - 1.0f, light, lamp);
            blendDiscRGBA8(material, r, cx, cy, radius - 1.0f, radius, ColorRGBA8{0, 40, 40, 255});
        }
    }
}

} // namespace norix
