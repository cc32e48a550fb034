/*
 * Each public entry point packs its arguments into a PointerEvent and walks the tree with a
 * recursive route function. The press, wheel and move routes share askInRoutingOrder; keys use a
 * plain depth-first walk. beginDrag, endDrag, focusOn and hoverOn own every change to the
 * context's dragged, focused and hovered references.
 */
#include "gui/event_routing.h"

#include "core/stable_block_sort.h"
#include "core/z_order.h"
#include "gui/ui_context.h"
#include "gui/ui_element.h"

namespace norix {

// The event is built once per entry point; each element derives its own local coordinates by
// subtracting its position's top-left corner.
struct InputRouter::PointerEvent {
    int32_t x = 0, y = 0; // user-area pixels
    int32_t dx = 0, dy = 0;
    PointerButton button = PointerButton::left;
    bool isDoubleClick = false;
    MouseState state;

    int32_t localX(const UIElement& e) const { return x - e.position().minX; }
    int32_t localY(const UIElement& e) const { return y - e.position().minY; }
};

namespace {

// Fills the element's sortedChildren in routing order; returns how many come before the element
// itself (those whose zOrder is at least its own).
size_t sortChildrenForRouting(UIElement& element)
{
    GrowArray<UIElement*>& sorted = element.sortedChildren();
    sorted.clear();
    const auto children = element.children();
    for (size_t i = children.size(); i-- > 0;)
        sorted.push(children[i]);
    stableBlockSort(sorted.data(), int32_t(sorted.size()), compareZOrder<UIElement>);
    size_t above = 0;
    // The count relies on the sort being descending. Example: with element zOrder 0 and children
    // at 2, 0 and -1, above = 2, so the equal-zOrder child also comes before the element.
    while (above < sorted.size() && sorted[above]->zOrder() >= element.zOrder())
        ++above;
    return above;
}

bool isUnderPointer(UIElement& element, int32_t localX, int32_t localY)
{
    // An invisible element (or one with a hidden ancestor) is never hit-tested.
    return element.visibleInTree() && element.hitTest(localX, localY);
}

// Asks the children in routing order, those above the element, then the element, then the rest;
// stops at the first that answers true.
template <typename AskChild, typename AskSelf>
bool askInRoutingOrder(UIElement& element, AskChild askChild, AskSelf askSelf)
{
    const size_t above = sortChildrenForRouting(element);
    // Indexing (not iterators): a handler may re-sort this list by routing again.
    for (size_t i = 0; i < above; ++i)
        if (askChild(*element.sortedChildren()[i]))
            return true;
    if (askSelf())
        return true;
    for (size_t i = above; i < element.sortedChildren().size(); ++i)
        if (askChild(*element.sortedChildren()[i]))
            return true;
    return false;
}

} // namespace

bool InputRouter::pointerPressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    const PointerEvent event{x, y, 0, 0, button, isDoubleClick, state};
    // A press no element accepts clears the focus; the reference is reset before focusLost runs.
    if (routePress(root_, event))
        return true;
    if (UIElement* former = context_.focused) {
        context_.focused = nullptr;
        former->focusLost();
    }
    return false;
}

bool InputRouter::pointerReleased(int32_t, int32_t, PointerButton, const MouseState&)
{
    // Position and button are ignored; endDrag does nothing when no drag is active.
    endDrag();
    return true;
}

bool InputRouter::wheelTurned(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state)
{
    const PointerEvent event{x, y, dx, dy, PointerButton::left, false, state};
    // If the dragged element declines, the tree walk may offer the same wheel event to it again
    // when it lies under the pointer.
    if (UIElement* dragged = context_.dragged)
        if (dragged->mouseWheel(event.localX(*dragged), event.localY(*dragged), dx, dy, state))
            return true;
    return routeWheel(root_, event);
}

void InputRouter::pointerMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state)
{
    const PointerEvent event{x, y, dx, dy, PointerButton::left, false, state};
    // No element under the pointer means nothing is hovered.
    if (!routeMove(root_, false, event))
        hoverOn(nullptr);
}

bool InputRouter::keyPressed(KeyCode key)
{
    // A focused element that declines is asked again during the tree walk.
    if (context_.focused && context_.focused->keyPressed(key))
        return true;
    return routeKey(root_, key, true);
}

bool InputRouter::keyReleased(KeyCode key)
{
    if (context_.focused && context_.focused->keyReleased(key))
        return true;
    return routeKey(root_, key, false);
}

void InputRouter::captureLost()
{
    endDrag();
}

void InputRouter::pointerLeftWindow()
{
    hoverOn(nullptr);
}

CursorKind InputRouter::currentCursor() const
{
    // During a drag, the dragged element's cursor wins over the hovered one.
    if (context_.dragged)
        return context_.dragged->dragCursor();
    if (context_.hovered)
        return context_.hovered->hoverCursor();
    return CursorKind::arrow;
}

bool InputRouter::routePress(UIElement& element, const PointerEvent& event)
{
    return askInRoutingOrder(
        element, [&](UIElement& child) { return routePress(child, event); },
        [&] {
            const int32_t x = event.localX(element), y = event.localY(element);
            // mouseDown is called only after a hit; a false answer lets routing go on to the next
            // element.
            if (!isUnderPointer(element, x, y) || !element.mouseDown(x, y, event.button, event.isDoubleClick, event.state))
                return false;
            // The drag begins before the focus moves.
            beginDrag(element);
            focusOn(element);
            return true;
        });
}

bool InputRouter::routeWheel(UIElement& element, const PointerEvent& event)
{
    return askInRoutingOrder(
        element, [&](UIElement& child) { return routeWheel(child, event); },
        [&] {
            const int32_t x = event.localX(element), y = event.localY(element);
            return isUnderPointer(element, x, y) && element.mouseWheel(x, y, event.dx, event.dy, event.state);
        });
}

bool InputRouter::routeMove(UIElement& element, bool hoverFound, const PointerEvent& event)
{
    // Every element is visited (the answer only says whether a hovered element was found).
    askInRoutingOrder(
        element,
        [&](UIElement& child) {
            // routeMove is called before the || so that each child is still visited after a hover
            // was found.
            hoverFound = routeMove(child, hoverFound, event) || hoverFound;
            return false;
        },
        [&] {
            const int32_t x = event.localX(element), y = event.localY(element);
            // dragMoved does not depend on the hit test; a dragged element under the pointer gets
            // dragMoved and then mouseMoved.
            if (context_.dragged == &element)
                element.dragMoved(x, y, event.dx, event.dy, event.state);
            if (isUnderPointer(element, x, y)) {
                // Only the first element hit becomes hovered; later ones still get mouseMoved.
                if (!hoverFound) {
                    hoverFound = true;
                    hoverOn(&element);
                }
                element.mouseMoved(x, y, event.dx, event.dy, event.state);
            }
            return false;
        });
    return hoverFound;
}

bool InputRouter::routeKey(UIElement& element, KeyCode key, bool pressed)
{
    // Each element is asked before its children, depth-first.
    if (pressed ? element.keyPressed(key) : element.keyReleased(key))
        return true;
    for (size_t i = 0; i < element.children().size(); ++i)
        if (routeKey(*element.children()[i], key, pressed))
            return true;
    return false;
}

void InputRouter::beginDrag(UIElement& element)
{
    // Ending the previous drag first means dragEnded comes before the new dragBegan, even when the
    // same element is pressed again.
    endDrag();
    context_.dragged = &element;
    element.dragBegan();
}

void InputRouter::endDrag()
{
    if (UIElement* former = context_.dragged) {
        context_.dragged = nullptr;
        former->dragEnded();
    }
}

void InputRouter::focusOn(UIElement& element)
{
    // Re-focusing the focused element raises no callbacks.
    if (context_.focused == &element)
        return;
    UIElement* former = context_.focused;
    context_.focused = &element;
    if (former)
        former->focusLost();
    element.focusGained();
}

void InputRouter::hoverOn(UIElement* element)
{
    // Passing nullptr clears the hover, and only the former element hears of it.
    if (context_.hovered == element)
        return;
    UIElement* former = context_.hovered;
    context_.hovered = element;
    if (former)
        former->pointerLeft();
    if (element)
        element->pointerEntered();
}

} // namespace norix
