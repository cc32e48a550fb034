/*
 * Shows six segments that act as a picker for an integer parameter, each segment index being a
 * value. Pointer x maps to a segment through segmentAt, which both input and hover tracking use. A
 * press writes one value. Moves keep hoveredSegment_ current and repaint only when it changes.
 * Drawing reads the parameter value and the hovered index once, then paints every segment through
 * a WholeElementCanvas that relayout sized. The constructor's listener makes outside parameter
 * changes repaint too.
 */
#include "editor/ui_zarn_selector.h"

#include "editor/edit_gestures.h"

namespace zarn {

UIZarnSelector::UIZarnSelector(UIContext& context, IntegerParameter& selectivity)
    : RepaintingElement(context, ElementFlags::rawLayer), selectivity_(selectivity)
{
    listenTo(selectivity_, *this);
}

int32_t UIZarnSelector::segmentAt(int32_t x) const
{
    // Example: width 120 gives segments 20 px wide, so x = 45 is 2.25, which becomes segment 2,
    // while x = 120 is 6.0 and returns -1.
    const float segmentWidth = float(position().width()) / float(segmentCount);
    const float index = float(x) / segmentWidth;
    // Truncation toward zero: the sliver left of the element still counts as segment 0.
    if (!(index > -1.0f && index < float(segmentCount)))
        return -1;
    return int32_t(index);
}

bool UIZarnSelector::mouseDown(int32_t x, int32_t, PointerButton, bool, const MouseState& state)
{
    const int32_t value = state.altDown ? selectivity_.defaultValue() : segmentAt(x);
    // A press beside every segment edits nothing; alt skips the position test and always writes
    // the default.
    if (value < 0)
        return false;
    editOnce(selectivity_, value);
    return false;
}

void UIZarnSelector::mouseMoved(int32_t x, int32_t, int32_t, int32_t, const MouseState&)
{
    const int32_t segment = segmentAt(x);
    // Repaint only when the segment index changes, not on every pixel of movement.
    if (segment == hoveredSegment_)
        return;
    hoveredSegment_ = segment;
    invalidateAll(DrawLayer::own);
}

void UIZarnSelector::pointerEntered()
{
    invalidateAll(DrawLayer::own);
}

void UIZarnSelector::pointerLeft()
{
    // Reset so that no segment keeps the hover colour after the pointer is gone.
    hoveredSegment_ = -1;
    invalidateAll(DrawLayer::own);
}

void UIZarnSelector::paintSegment(int32_t j, ColorRGBA8 color)
{
    const IntRect p = position();
    const float w = float(p.width()), h = float(p.height());
    // u runs from 0 at segment 0 to 1.0 at segment 5 and drives every size. At u = 0 the shape
    // spans 0.3h to 0.7h, and both curves bow right (0.25sw and 0.13sw past x0), giving a thin
    // crescent. At u = 1 it spans 0.05h to 0.95h, and the inner curve bows left (-0.03sw), giving
    // an almond.
    const float sw = w / float(segmentCount), u = 0.2f * float(j);
    const float x0 = (float(j) + 0.5f) * sw - sw / 9.0f;
    const float top = (h - (0.5f * u + 0.4f) * h) * 0.5f, bottom = h - top;
    const float bulge = (0.24f * u + 0.07f) * h;
    const float outerX = x0 + (0.05f * u + 0.25f) * sw;
    const float innerX = x0 + (0.13f - 0.16f * u) * sw;
    const float upper = top + bulge, lower = bottom - bulge;
    PathCanvas& canvas = canvas_.canvas();
    canvas.setFillColor(color);
    canvas.beginPath();
    canvas.moveTo(x0, top);
    canvas.cubicTo(outerX, upper, outerX, lower, x0, bottom);
    canvas.lineTo(x0, bottom);
    canvas.cubicTo(innerX, lower, innerX, upper, x0, top);
    canvas.closePath();
    canvas.fill();
}

void UIZarnSelector::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const int32_t value = selectivity_.value();
    // Snapshot both values before painting so that every segment in this pass uses the same pair;
    // the selected colour wins over hover.
    const int32_t hovered = hoveredSegment_;
    canvas_.paint(rawMap, dirtyRects, [&] {
        for (int32_t j = 0; j < segmentCount; ++j)
            paintSegment(j, j == value ? selectedColor : j == hovered ? hoverColor : normalColor);
    });
}

void UIZarnSelector::relayout()
{
    // Sizing the scratch here keeps the pool-worker paint from allocating on a steady frame.
    canvas_.fit(position().width(), position().height());
}

} // namespace zarn
