/*
 * Implements the element base: tree ownership and teardown, position changes with repaint,
 * visibility propagation, id lookup, routing of invalid areas to the context's two lists, and the
 * default virtual handlers. Children are held as raw pointers in children_ and owned, and each
 * stops listening before it is deleted. DrawLayer::own is resolved from the flags at the moment of
 * posting.
 */
#include "gui/ui_element.h"

#include "gui/ui_context.h"

#include <cstring>

namespace norix {

UIElement::UIElement(UIContext& context, uint32_t flags) : flags_(flags), context_(&context) {}

// context_ stays null here; attachContext must run before anything calls context().
UIElement::UIElement(uint32_t flags) : flags_(flags) {}

UIElement::~UIElement()
{
    // Here the first-added child is destroyed first, unlike destroyChildren, which takes the last
    // first.
    for (UIElement* child : children_)
        destroyChild(child);
}

void UIElement::destroyChild(UIElement* child)
{
    child->stopListening(); // while the child is still whole
    delete child;
}

void UIElement::destroyChildren()
{
    while (!children_.empty()) {
        UIElement* last = children_[children_.size() - 1];
        // The child leaves the array before it is destroyed, so the array never holds a deleted
        // pointer while its teardown runs.
        children_.resize(children_.size() - 1);
        destroyChild(last);
    }
}

UIElement& UIElement::addChild(std::unique_ptr<UIElement> child)
{
    children_.push(child.get()); // may raise; the unique_ptr still owns the child then
    UIElement& added = *child.release();
    added.parent_ = this;
    // A visible child under a visible parent changes nothing here; under a hidden parent the child
    // turns hidden and posts its area.
    added.applyParentVisibility(visibleInTree_);
    added.startListening();
    return added;
}

void UIElement::setPosition(const IntRect& rect)
{
    if (position() == rect)
        return;
    // Invalidating before and after the store repaints both the vacated rectangle and the new one.
    invalidateAll(DrawLayer::own);
    position_.store(rect);
    invalidateAll(DrawLayer::own);
    relayout();
}

void UIElement::setVisible(bool visible)
{
    visible_ = visible;
    // An element with no parent treats its parent as visible.
    applyParentVisibility(parent_ ? parent_->visibleInTree_ : true);
}

void UIElement::applyParentVisibility(bool parentVisible)
{
    const bool effective = visible_ && parentVisible;
    if (effective == visibleInTree_)
        return;
    visibleInTree_ = effective;
    invalidateAll(DrawLayer::own);
    for (UIElement* child : children_)
        child->applyParentVisibility(effective);
}

void UIElement::setId(const char* id)
{
    // strnlen stops at 63, so the copied characters plus the terminator fit id_'s 64 bytes; a
    // longer id is cut.
    const size_t length = id ? strnlen(id, maxIdLength) : 0;
    std::memcpy(id_, id ? id : "", length);
    id_[length] = '\0';
}

UIElement* UIElement::findById(const char* id)
{
    if (!id)
        return nullptr;
    if (std::strcmp(id_, id) == 0)
        return this;
    for (UIElement* child : children_)
        if (UIElement* found = child->findById(id))
            return found;
    return nullptr;
}

void UIElement::postInvalidArea(DrawLayer layer, const IntRect& rect)
{
    if (layer == DrawLayer::own) {
        // When both layer bits are set, own resolves to PBR; an element with neither bit posts
        // nothing.
        const uint32_t f = flags();
        if (f & ElementFlags::pbrLayer)
            layer = DrawLayer::pbr;
        else if (f & ElementFlags::rawLayer)
            layer = DrawLayer::raw;
        else
            return;
    }
    if (layer == DrawLayer::pbr)
        context_->pbrAreas.addArea(rect);
    else if (layer == DrawLayer::raw)
        context_->rawAreas.addArea(rect);
    // Any other value comes from a widget's mistake; losing one repaint beats stopping the host.
}

bool UIElement::mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState&)
{
    return false;
}

bool UIElement::mouseWheel(int32_t, int32_t, int32_t, int32_t, const MouseState&)
{
    return false;
}

void UIElement::mouseMoved(int32_t, int32_t, int32_t, int32_t, const MouseState&) {}

void UIElement::dragMoved(int32_t, int32_t, int32_t, int32_t, const MouseState&) {}

bool UIElement::keyPressed(KeyCode)
{
    return false;
}

bool UIElement::keyReleased(KeyCode)
{
    return false;
}

bool UIElement::hitTest(int32_t x, int32_t y)
{
    const IntRect p = position();
    // The unsigned cast turns negative coordinates into huge values, so one comparison rejects
    // both x < 0 and x >= width.
    return uint32_t(x) < uint32_t(p.width()) && uint32_t(y) < uint32_t(p.height());
}

void UIElement::animateTree(double dt, double time)
{
    // Hidden elements animate too; only the animated flag gates stepAnimation.
    if (flags() & ElementFlags::animated)
        stepAnimation(dt, time);
    for (UIElement* child : children_)
        child->animateTree(dt, time);
}

void UIElement::invalidateAll(DrawLayer layer)
{
    postInvalidArea(layer, position());
}

void UIElement::invalidateRect(const IntRect& rect, DrawLayer layer)
{
    const IntRect p = position();
    // The rectangle is only moved by the element's corner and is not clipped, so it may post area
    // outside the element.
    postInvalidArea(layer, translatedRect(rect, p.minX, p.minY));
}

void UIElement::drawRawLayer(const ImageView<ColorRGBA8>&, std::span<const IntRect>) {}

void UIElement::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                             const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    constexpr ColorRGBA8 light{150, 150, 150, 0};
    constexpr ColorRGBA8 dark{100, 100, 100, 0};
    constexpr ColorRGBA8 material{128, 25, 128, 255};
    for (const IntRect& r : dirtyRects)
        for (int32_t y = r.minY; y < r.maxY; ++y)
            for (int32_t x = r.minX; x < r.maxX; ++x) {
                // (x ^ y) & 8 flips every 8 pixels in each direction: (0,0) is light, (8,0) dark,
                // (8,8) light.
                diffuseMap.at(x, y) = ((x ^ y) & 8) ? dark : light;
                depthMap.at(x, y) = ColorL16{15000};
                materialMap.at(x, y) = material;
            }
}

void UIElement::stepAnimation(double, double) {}

} // namespace norix
