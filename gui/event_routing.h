#pragma once
// InputRouter: routes the window's pointer and key events through the element tree and keeps the
// context's focused, dragged and hovered elements. The editor root's window listener forwards the
// input half of IWindowListener here, with positions already moved into user-area pixels (window
// position minus the user area's top-left corner, not clipped).
//
// Routing order at an element E: its children in reverse insertion order, stably sorted by
// descending zOrder (the one drawn on top first); children whose zOrder is at least E's come
// before E itself, the others after it. Each element gets coordinates local to its own position.
//
// Press: the first visible element (in that order) whose hitTest and mouseDown accept becomes the
//   dragged element (a previous drag ends first) and the focused one. A press nobody handles
//   takes the focus away.
// Release and capture loss: the dragged element's drag ends. A release always reports handled.
// Wheel: the dragged element is offered it first (no hit test); then the tree, by the same order.
// Move: the dragged element gets dragMoved wherever the pointer is; every visible element under
//   the pointer gets mouseMoved; the first of them becomes the hovered one.
// Keys: the focused element first, then the whole tree from the root in insertion order
//   (visibility and zOrder play no part).
//
// The context's reference is always updated before the element hears of it (dragEnded,
// pointerLeft, focusLost), so a handler that re-enters the router (a capture loss raised while
// ending a drag) finds a consistent state: drag begin and end always alternate and balance.
//
// Threads: [UI thread] only, like the context's three references.
#include "platform/window.h"

#include <cstdint>

namespace norix {

class UIContext;
class UIElement;

class InputRouter {
public:
    // Both borrowed; root is the tree's root element and context the tree's context.
    InputRouter(UIElement& root, UIContext& context) : root_(root), context_(context) {}

    bool pointerPressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state);
    bool pointerReleased(int32_t x, int32_t y, PointerButton button, const MouseState& state);
    bool wheelTurned(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state);
    void pointerMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state);
    bool keyPressed(KeyCode key);
    bool keyReleased(KeyCode key);
    void captureLost();
    void pointerLeftWindow();
    CursorKind currentCursor() const;

private:
    struct PointerEvent;
    bool routePress(UIElement& element, const PointerEvent& event);
    bool routeWheel(UIElement& element, const PointerEvent& event);
    bool routeMove(UIElement& element, bool hoverFound, const PointerEvent& event);
    bool routeKey(UIElement& element, KeyCode key, bool pressed);
    void beginDrag(UIElement& element);
    void endDrag();
    void focusOn(UIElement& element);
    void hoverOn(UIElement* element);

    UIElement& root_;
    UIContext& context_;
};

} // namespace norix
