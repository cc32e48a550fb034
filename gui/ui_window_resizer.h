#pragma once
// UIWindowResizer: the grip in the lower right corner of a resizable editor. Dragging it asks for
// the valid editor size nearest to the window size at the press plus the pointer's total movement,
// so the size follows the pointer while the window (and the grip) moves under it, and returning to
// the start restores the start size. The grip is three diagonal stripes on the Raw layer, coloured
// by state: refused (for refusedHighlightSeconds after a refused request), dragged, hovered, idle.
//
// Requests: nothing is asked when the snapped size is the window's size, nor again for the size a
// host has accepted but not made yet (as long as the window keeps the size it had then). A
// request that re-enters the drag (a host or window that sends pointer motion while resizing) is
// not nested: the movement is added and the newest size is asked for once the request returns.
//
// Threads: input and animation [UI thread]; drawing [pool worker], with the grip's own canvas.
#include "graphics/path_canvas.h"
#include "gui/size_rules.h"
#include "gui/ui_element.h"

#include <optional>

namespace norix {

class UIWindowResizer : public UIElement {
public:
    // [UI thread]
    explicit UIWindowResizer(UIContext& context);

    ColorRGBA8 idleColor{255, 255, 255, 96};
    ColorRGBA8 hoveredColor{255, 255, 255, 150};
    ColorRGBA8 draggedColor{255, 255, 128, 200};
    ColorRGBA8 refusedColor{255, 96, 96, 200};
    float refusedHighlightSeconds = 1.2f;

    float refusedCountdown() const { return refusedCountdown_; }
    // The colour the next paint uses.
    ColorRGBA8 currentColor() const;

    // Only while the editor's size rules allow resizing: otherwise clicks fall through.
    bool hitTest(int32_t x, int32_t y) override;
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void dragEnded() override;
    void pointerEntered() override;
    void pointerLeft() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

private:
    struct AcceptedResize {
        PixelSize requested;
        PixelSize windowAtAcceptance;
    };
    void requestFollowingSize();

    PathCanvas canvas_;
    PixelSize sizeAtPress_;
    int32_t movedX_ = 0, movedY_ = 0;
    float refusedCountdown_ = 0.0f;
    std::optional<AcceptedResize> accepted_;
    bool dragging_ = false;
    bool asking_ = false;
    bool movedWhileAsking_ = false;
};

} // namespace norix
