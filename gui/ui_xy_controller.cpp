/*
 * Maps pointer positions on a rectangular pad to the normalized values of two float parameters and
 * draws dots for the current values and the pointer. valuesAt turns a position into values and
 * padPosition does the reverse, both over the area inside the margin. A click opens and closes
 * both gestures around one setValues; a drag keeps them open from dragBegan to dragEnded. Pointer
 * motion is stored for the hover dot, and value changes from any thread only invalidate.
 */
#include "gui/ui_xy_controller.h"

#include "graphics/blend.h"
#include "gui/disc_paint.h"
#include "gui/ui_context.h"

#include <algorithm>

namespace norix {

UIXYController::UIXYController(UIContext& context, FloatParameter& parameterX, FloatParameter& parameterY)
    : ValueListeningElement(context, ElementFlags::rawLayer), parameterX_(parameterX), parameterY_(parameterY)
{
    listenTo(parameterX_, *this);
    listenTo(parameterY_, *this);
}

UIXYController::Point UIXYController::valuesAt(float x, float y) const
{
    const IntRect p = position();
    // The usable span runs from margin to size - 1 - margin. With width 100 and margin 4 the span
    // is 91, so x 4 gives 0, x 95 gives 1 and x 49.5 gives 0.5; y is flipped so that up increases
    // Y.
    const float spanX = float(p.width()) - 1.0f - 2.0f * margin, spanY = float(p.height()) - 1.0f - 2.0f * margin;
    return {spanX > 0.0f ? limitUnit((x - margin) / spanX) : 0.5f,
            spanY > 0.0f ? 1.0f - limitUnit((y - margin) / spanY) : 0.5f};
}

UIXYController::Point UIXYController::padPosition(Point values) const
{
    const IntRect p = position();
    auto along = [this](float length, float u) {
        const float span = length - 1.0f - 2.0f * margin;
        // A span that is zero, negative or NaN puts the dot in the middle of the element.
        if (!(span > 0.0f))
            return (length - 1.0f) / 2.0f;
        // The clamp keeps the dot inside the usable area even for values outside [0, 1].
        return std::clamp(margin + u * span, margin, length - 1.0f - margin);
    };
    return {along(float(p.width()), values.x), along(float(p.height()), 1.0f - values.y)};
}

bool UIXYController::insidePad(int32_t x, int32_t y) const
{
    const IntRect p = position();
    return x >= 0 && x <= p.width() && y >= 0 && y <= p.height();
}

void UIXYController::setValues(Point values)
{
    parameterY_.setFromEditor(parameterY_.normalizedToValue(values.y));
    parameterX_.setFromEditor(parameterX_.normalizedToValue(values.x));
}

bool UIXYController::mouseDown(int32_t x, int32_t y, PointerButton, bool, const MouseState& state)
{
    // Alt uses both defaults instead of the clicked point.
    const Point values = state.altDown ? Point{float(parameterX_.defaultNormalized()),
                                               float(parameterY_.defaultNormalized())}
                                       : valuesAt(float(x), float(y));
    parameterX_.openEditGesture();
    parameterY_.openEditGesture();
    setValues(values);
    parameterX_.closeEditGesture();
    parameterY_.closeEditGesture();
    return true;
}

void UIXYController::mouseMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState&)
{
    // Only the hover dot depends on the pointer, and it is redrawn on the next paint.
    pointerX_ = x, pointerY_ = y;
    invalidateAll(DrawLayer::own);
}

void UIXYController::dragBegan()
{
    parameterX_.openEditGesture();
    parameterY_.openEditGesture();
}

void UIXYController::dragMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState& state)
{
    pointerX_ = x, pointerY_ = y;
    // With alt held, the drag leaves both values where they are but still tracks the pointer.
    if (!state.altDown)
        setValues(valuesAt(float(x), float(y)));
}

void UIXYController::dragEnded()
{
    parameterX_.closeEditGesture();
    parameterY_.closeEditGesture();
}

void UIXYController::pointerLeft()
{
    invalidateAll(DrawLayer::own);
}

void UIXYController::drawDot(const ImageView<ColorRGBA8>& view, const IntRect& area, Point c, float k) const
{
    // Two blends: a wide faint one (radii 0 to 5 r, a fifth of the intensity) and a narrow one (r
    // to r + 1, full intensity). With dotRadius 3 these cover 0 to 15 and 3 to 4.
    const float r = dotRadius;
    blendDiscRGBA8(view, area, c.x, c.y, 0.0f, 5.0f * r, dotColor, 0.2f * k);
    blendDiscRGBA8(view, area, c.x, c.y, r, r + 1.0f, dotColor, k);
}

void UIXYController::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const UIContext& ui = context();
    const Point value = padPosition({float(parameterX_.currentNormalized()), float(parameterY_.currentNormalized())});
    const bool showPointer = ui.hovered == this && ui.dragged != this && insidePad(pointerX_, pointerY_);
    // Passing the pointer through valuesAt and then padPosition clamps its dot into the usable
    // area, the same way as the value dot.
    const Point pointer = padPosition(valuesAt(float(pointerX_), float(pointerY_)));
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(rawMap.bounds());
        if (r.empty())
            continue;
        const ImageView<ColorRGBA8> view = rawMap.cropped(r);
        drawDot(view, r, {onSubpixelGrid(value.x), onSubpixelGrid(value.y)}, dotIntensity);
        if (showPointer)
            drawDot(view, r, {onSubpixelGrid(pointer.x), onSubpixelGrid(pointer.y)}, dotIntensity * 0.5f);
    }
}

} // namespace norix
