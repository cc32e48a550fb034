/*
 * Resizes the editor window by dragging a corner grip and draws the grip on the Raw layer.
 * mouseDown records the window size and resets the movement; dragMoved adds to the movement and,
 * through requestFollowingSize, asks the context for the snapped size. asking_ and
 * movedWhileAsking_ keep such requests from nesting. A refused request starts a countdown that
 * stepAnimation runs down, and currentColor reads it.
 */
#include "gui/ui_window_resizer.h"

#include "gui/ui_context.h"

#include <algorithm>

namespace norix {

UIWindowResizer::UIWindowResizer(UIContext& context)
    : UIElement(context, ElementFlags::rawLayer | ElementFlags::animated)
{
    setDragCursor(CursorKind::diagonalResize);
    setHoverCursor(CursorKind::diagonalResize);
}

bool UIWindowResizer::hitTest(int32_t x, int32_t y)
{
    return context().editorCanResize() && UIElement::hitTest(x, y);
}

bool UIWindowResizer::mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState&)
{
    invalidateAll(DrawLayer::own);
    // Sizes are always computed from this press size plus the total movement, so moving the
    // pointer back to the start asks for the start size.
    sizeAtPress_ = context().windowAreaSize();
    movedX_ = movedY_ = 0;
    // An acceptance from an earlier drag must not hold back the first request of this one.
    accepted_.reset();
    return true;
}

void UIWindowResizer::dragBegan()
{
    dragging_ = true;
    invalidateAll(DrawLayer::own);
}

void UIWindowResizer::dragEnded()
{
    dragging_ = false;
    invalidateAll(DrawLayer::own);
}

void UIWindowResizer::pointerEntered()
{
    invalidateAll(DrawLayer::own);
}

void UIWindowResizer::pointerLeft()
{
    invalidateAll(DrawLayer::own);
}

void UIWindowResizer::dragMoved(int32_t, int32_t, int32_t dx, int32_t dy, const MouseState&)
{
    movedX_ += dx;
    movedY_ += dy;
    // A nested call only records that the pointer moved; the outer loop then asks again with the
    // summed movement.
    if (asking_) {
        movedWhileAsking_ = true; // the request in progress asks again once it returns
        return;
    }
    asking_ = true;
    do {
        movedWhileAsking_ = false;
        requestFollowingSize();
    } while (movedWhileAsking_ && dragging_);
    asking_ = false;
}

void UIWindowResizer::requestFollowingSize()
{
    IUIContext& ui = context();
    int32_t w = sizeAtPress_.width + movedX_, h = sizeAtPress_.height + movedY_;
    ui.snapToValidSize(w, h);
    const PixelSize wanted{w, h}, window = ui.windowAreaSize();
    if (wanted == window)
        return;
    // Skips a repeat request for a size already accepted, while the window still has the size it
    // had at acceptance.
    if (accepted_ && accepted_->requested == wanted && accepted_->windowAtAcceptance == window)
        return; // accepted already; the new size is on its way
    if (ui.askEditorResize(w, h)) {
        accepted_ = AcceptedResize{wanted, window};
    } else {
        accepted_.reset();
        // The refused colour shows for refusedHighlightSeconds, counted down in stepAnimation.
        refusedCountdown_ = refusedHighlightSeconds;
        invalidateAll(DrawLayer::own);
    }
}

void UIWindowResizer::stepAnimation(double dt, double)
{
    if (refusedCountdown_ <= 0.0f)
        return;
    refusedCountdown_ = float(std::max(0.0, double(refusedCountdown_) - dt));
    // Also repaints on the step that reaches 0, so the refused colour is painted away.
    invalidateAll(DrawLayer::own);
}

ColorRGBA8 UIWindowResizer::currentColor() const
{
    const UIContext& ui = context();
    // Refusal takes precedence over dragging, dragging over hovering.
    if (refusedCountdown_ > 0.0f)
        return refusedColor;
    if (ui.dragged == this)
        return draggedColor;
    if (ui.hovered == this)
        return hoveredColor;
    return idleColor;
}

void UIWindowResizer::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const ColorRGBA8 color = currentColor();
    const IntRect p = position();
    const float w = float(p.width()), h = float(p.height());
    for (const IntRect& r : dirtyRects) {
        // The canvas is set up again for each dirty rectangle; the path is the same each time.
        canvas_.initialize(rawMap, r);
        canvas_.setFillColor(color);
        canvas_.beginPath();
        auto stripe = [&](float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
            canvas_.moveTo(x0, y0);
            canvas_.lineTo(x1, y1);
            canvas_.lineTo(x2, y2);
            canvas_.lineTo(x3, y3);
            canvas_.closePath();
        };
        // Stripes run from the bottom edge to the right edge. With a 20 x 20 grip the first one is
        // the quad (0,20), (20,0), (20,4), (4,20); the last one is the corner triangle. All three
        // are filled in one fill call.
        stripe(0, h, w, 0, w, h / 5, w / 5, h);
        stripe(2 * w / 5, h, w, 2 * h / 5, w, 3 * h / 5, 3 * w / 5, h);
        canvas_.moveTo(4 * w / 5, h);
        canvas_.lineTo(w, 4 * h / 5);
        canvas_.lineTo(w, h);
        canvas_.closePath();
        canvas_.fill();
    }
}

} // namespace norix
