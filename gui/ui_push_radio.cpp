/*
 * Drives buttons drawn in the background art from an IntegerParameter or a BoolParameter. Both
 * public constructors funnel into one private constructor that keeps whichever typed pointer
 * applies. setButtonAreas supplies the rectangles and allocates press levels, and clipButtonAreas
 * keeps copies limited to the element for invalidation, refreshed on relayout. Mouse input tracks
 * hover and sets values in one edit gesture. stepAnimation eases the press levels toward the
 * selected index, and drawPBRLayer adds the eased press into depth and writes emission into the
 * diffuse alpha.
 */
#include "gui/ui_push_radio.h"

#include "gui/easing.h"
#include "gui/ui_context.h"

#include <algorithm>
#include <ranges>

namespace norix {

UIPushRadio::UIPushRadio(UIContext& context, IntegerParameter& parameter, int32_t buttonCount, BoolParameter* enable)
    : UIPushRadio(context, parameter, &parameter, nullptr, buttonCount, enable)
{
}

UIPushRadio::UIPushRadio(UIContext& context, BoolParameter& parameter, BoolParameter* enable)
    : UIPushRadio(context, parameter, nullptr, &parameter, 2, enable)
{
}

UIPushRadio::UIPushRadio(UIContext& context, Parameter& parameter, IntegerParameter* integer, BoolParameter* boolean,
                         int32_t buttonCount, BoolParameter* enable)
    : ValueListeningElement(context, ElementFlags::pbrLayer | ElementFlags::animated),
      parameter_(parameter),
      integer_(integer),
      boolean_(boolean),
      enable_(enable),
      buttonCount_(std::max(0, buttonCount))
{
    // Listening to enable as well lets its changes reach this element's listener.
    listenTo(parameter_, *this);
    if (enable_)
        listenTo(*enable_, *this);
}

bool UIPushRadio::setButtonAreas(std::span<const IntRect> areas)
{
    if (areas.size() != size_t(buttonCount_))
        return false;
    // Press levels are allocated once, by the first accepted call, all at 0; later calls keep the
    // eased state.
    if (pressLevels_.empty())
        pressLevels_.assign(size_t(buttonCount_), 0.0f);
    // Equal areas are kept as they are, but the clipping and the repaint still run either way.
    if (!std::ranges::equal(areas, buttonAreas_))
        buttonAreas_.assign(areas.begin(), areas.end());
    clipButtonAreas();
    invalidateAll(DrawLayer::own);
    return true;
}

void UIPushRadio::clipButtonAreas()
{
    const IntRect p = position();
    clippedAreas_.resize(buttonAreas_.size());
    for (size_t i = 0; i < buttonAreas_.size(); ++i) {
        const IntRect& a = buttonAreas_[i];
        // Only the far edges are capped at the element's size: {90, 0, 120, 20} in a 100-wide
        // element becomes {90, 0, 100, 20}, and an area starting at or past the edge gets zero
        // width.
        clippedAreas_[i] = {std::min(a.minX, p.width()), std::min(a.minY, p.height()), std::min(a.maxX, p.width()),
                            std::min(a.maxY, p.height())};
    }
}

int32_t UIPushRadio::selectedIndex() const
{
    // Gives the offset from the minimum, or 0/1 for a bool: minimum 1 and value 3 select button 2.
    return integer_ ? integer_->value() - integer_->minimum() : int32_t(boolean_->value());
}

int32_t UIPushRadio::buttonAt(int32_t x, int32_t y) const
{
    // Hit tests use the unclipped areas, and where areas overlap the first one wins.
    for (size_t i = 0; i < buttonAreas_.size(); ++i)
        if (buttonAreas_[i].contains(x, y))
            return int32_t(i);
    return -1;
}

void UIPushRadio::invalidateButton(int32_t i)
{
    // Ignores out-of-range indices, including -1 for no button, and empty clipped areas.
    if (i >= 0 && size_t(i) < clippedAreas_.size() && !clippedAreas_[size_t(i)].empty())
        invalidateRect(clippedAreas_[size_t(i)], DrawLayer::own);
}

void UIPushRadio::trackHoveredButton(int32_t x, int32_t y)
{
    const int32_t over = buttonAt(x, y);
    if (over == hoveredButton_)
        return;
    // Both the newly and the previously hovered button repaint, so the highlight moves in one
    // frame.
    invalidateButton(over);
    invalidateButton(hoveredButton_);
    hoveredButton_ = over;
}

void UIPushRadio::mouseMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState&)
{
    trackHoveredButton(x, y);
}

void UIPushRadio::pointerLeft()
{
    invalidateAll(DrawLayer::own);
    // The whole element repaints because the context's hovered flag gates every hover highlight in
    // drawPBRLayer.
    hoveredButton_ = -1;
}

bool UIPushRadio::mouseDown(int32_t x, int32_t y, PointerButton, bool, const MouseState& state)
{
    const int32_t g = buttonAt(x, y), s = selectedIndex();
    // With two buttons, a click on the selected one picks the other: selected 0 and a click on 0
    // give 1. A click outside every area gives g = -1, which never equals s, so it is refused.
    const int32_t target = buttonCount_ == 2 && g == s ? 1 - s : g;
    if (target == -1)
        return false;
    parameter_.openEditGesture();
    if (integer_)
        integer_->setFromEditor(state.altDown ? integer_->defaultValue() : integer_->minimum() + target);
    else
        boolean_->setFromEditor(state.altDown ? boolean_->defaultValue() : target != 0);
    parameter_.closeEditGesture();
    return true;
}

void UIPushRadio::stepAnimation(double dt, double)
{
    const int32_t s = selectedIndex();
    // Only buttons that have press levels animate, so nothing eases before setButtonAreas.
    for (size_t i = 0; i < pressLevels_.size(); ++i)
        if (easeTowards(pressLevels_[i], int32_t(i) == s ? 1.0f : 0.0f, float(animationSpeed), dt))
            invalidateButton(int32_t(i));
}

void UIPushRadio::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                               const ImageView<ColorRGBA8>&, std::span<const IntRect> dirtyRects)
{
    const bool enabled = !enable_ || enable_->value();
    const int32_t s = selectedIndex();
    const bool hovered = context().hovered == this;
    const IntRect inside = diffuseMap.bounds().intersected(depthMap.bounds());
    for (const IntRect& dirty : dirtyRects)
        for (size_t i = 0; i < buttonAreas_.size() && i < pressLevels_.size(); ++i) {
            const IntRect a = buttonAreas_[i].intersected(dirty).intersected(inside);
            if (a.empty())
                continue;
            // Truncates: press level 0.5 with the default -40000 adds -20000.
            const int32_t press = int32_t(float(pressDepth) * pressLevels_[i]);
            // -1 leaves the background's diffuse alpha as it was; for the same button, selection
            // outranks hover.
            int32_t emission = -1;
            if (enabled && int32_t(i) == s)
                emission = selectedEmissive;
            else if (enabled && hovered && int32_t(i) == hoveredButton_)
                emission = hoverEmissive;
            for (int32_t y = a.minY; y < a.maxY; ++y)
                for (int32_t x = a.minX; x < a.maxX; ++x) {
                    ColorL16& d = depthMap.at(x, y);
                    // Saturates in int32 before narrowing: depth 15000 with a press of -20000
                    // gives 0.
                    d.l = uint16_t(std::clamp(int32_t(d.l) + press, 0, 65535));
                    if (emission >= 0)
                        diffuseMap.at(x, y).a = uint8_t(emission);
                }
        }
}

} // namespace norix
