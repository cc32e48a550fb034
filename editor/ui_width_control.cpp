/*
 * Drives the width funnel. mouseDown handles the section switch and the reset as separate one-shot
 * edits, and dragBegan opens the drag's gesture, which dragEnded closes. valueMouth turns the
 * width into the value funnel's shape, which drawRawLayer paints in front of the fixed range
 * funnel.
 */
#include "editor/ui_width_control.h"

#include "editor/edit_gestures.h"

#include <algorithm>

namespace zarn {

UIWidthControl::UIWidthControl(UIContext& context, FloatParameter& widthParam, BoolParameter& enableParam)
    : RepaintingElement(context, ElementFlags::rawLayer), widthParam_(widthParam), enableParam_(enableParam)
{
    listenTo(widthParam_, *this);
    listenTo(enableParam_, *this);
}

bool UIWidthControl::mouseDown(int32_t, int32_t, PointerButton, bool isDoubleClick, const MouseState& state)
{
    // Ends a running drag first, so its gesture is closed before the edits below.
    dragRestart_.endRunningDrag(*this);
    if (!enableParam_.value())
        editOnce(enableParam_, true);
    if (state.altDown || isDoubleClick)
        editOnce(widthParam_, widthParam_.defaultValue());
    return true;
}

void UIWidthControl::dragBegan()
{
    // The width's gesture opens only when a drag starts, not on the press.
    widthParam_.openEditGesture();
}

void UIWidthControl::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, const MouseState& state)
{
    const float h = float(std::max(position().height(), 1));
    // Positive dy, moving down, counts as narrowing; y is the position handed to the sticky-end
    // tracking.
    dragFloatParameter(widthParam_, stickyEnds_, float(dy) / h, dragSpeed, float(y), state);
}

void UIWidthControl::dragEnded()
{
    if (dragRestart_.swallowLateEnd())
        return;
    widthParam_.closeEditGesture();
    stickyEnds_.clear();
}

UIWidthControl::Mouth UIWidthControl::valueMouth(double widthPercent) const
{
    const IntRect p = position();
    const float w = float(p.width()), h = float(p.height());
    const float a = float(widthPercent * 0.01);
    const float centre = 0.5f * w, flare = 0.03f * w;
    // For w = 100: 100 % gives open 19.6, so the mouth spans 27.4..72.6 with flare; 200 % and
    // above keep open at 39.2.
    const float open = ((0.49f * w) * 0.8f) * (a <= 2.0f ? a * 0.5f : 1.0f);
    // Past 200 % the depth shrinks as h / (a / 2): 400 % gives h / 2.
    const float depth = a <= 2.0f ? h : float(double(h) / (double(a) * 0.5));
    return {centre - open - flare, centre + open + flare, depth};
}

void UIWidthControl::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const bool on = enableParam_.value();
    const Mouth mouth = valueMouth(widthParam_.value());
    const ColorRGBA8 valueColor = pointerStateColor(*this, dragColor, hoverColor, on ? onColor : disabledColor);
    const IntRect p = position();
    const float w = float(p.width()), h = float(p.height());
    const float centre = 0.5f * w, flare = 0.03f * w;
    canvas_.paint(rawMap, dirtyRects, [&] {
        // The range funnel narrows to centre ± flare, the same bottom width the value funnel ends
        // with.
        fillPolygon(canvas_.canvas(), {{0, 0}, {w, 0}, {centre + flare, h}, {centre - flare, h}}, offColor);
        fillPolygon(canvas_.canvas(),
                    {{mouth.left, 0}, {mouth.right, 0}, {centre + flare, mouth.depth}, {centre - flare, mouth.depth}},
                    valueColor);
    });
}

void UIWidthControl::relayout()
{
    canvas_.fit(position().width(), position().height());
}

} // namespace zarn
