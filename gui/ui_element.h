#pragma once
// UIElement: the base of the editor root and of every widget.
//
// Elements form a tree owned from the root: an element owns its children and holds its parent
// and its UIContext by reference. Each element has a rectangle (`position`) in user-area pixels
// (absolute, not relative to the parent; half-open), draws on the Raw layer, the PBR layer or both
// (ElementFlags), takes part in hit testing and input routing (gui/event_routing.h), may animate
// on the window timer, and posts the areas it needs repainted to its context's invalid-area lists.
//
// Visibility: `visible` is the element's own; `visibleInTree` is `visible` and the parent's
// `visibleInTree`, and is what drawing and hit testing use. applyParentVisibility(parentVisible):
//   1. effective = visible and parentVisible;
//   2. when effective equals visibleInTree, stop (the subtree is consistent and is not visited);
//   3. otherwise store it, invalidateAll(own layer) so the covered area is repainted, and
//   4. pass effective on to every child in order.
//
// Threads:
//   - invalidateAll, invalidateRect, postInvalidArea, position() and flags(): [any thread]
//     (parameter listeners invalidate on the thread that changed the parameter). Position and
//     flags are published so that such readers never see a torn value while the window thread
//     lays out.
//   - drawRawLayer / drawPBRLayer: [pool worker] during a frame; elements whose rectangles
//     intersect are never drawn at the same time. localDirtyRects is filled on that worker.
//   - everything else: [UI thread].
#include "core/grow_array.h"
#include "graphics/color.h"
#include "graphics/image.h"
#include "gui/parameter_links.h"
#include "gui/rect_list.h"
#include "gui/seqlocked.h"
#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace norix {

class UIContext;

// Bits of UIElement::flags().
struct ElementFlags {
    static constexpr uint32_t rawLayer = 1; // receives drawRawLayer
    static constexpr uint32_t pbrLayer = 2; // receives drawPBRLayer
    static constexpr uint32_t animated = 4; // receives stepAnimation
};

// Which invalid-area list a rectangle goes to.
enum class DrawLayer : int32_t {
    own = 0, // the PBR list when the element draws PBR, else the Raw list when it draws Raw, else none
    raw = 1,
    pbr = 2,
};

class UIElement {
public:
    static constexpr size_t maxIdLength = 63;

    // [UI thread] A widget of the given context; flags are ElementFlags bits.
    UIElement(UIContext& context, uint32_t flags);
    // [UI thread] Destroys the children in order, then the element.
    virtual ~UIElement();
    UIElement(const UIElement&) = delete;
    UIElement& operator=(const UIElement&) = delete;

    // --- Tree ------------------------------------------------------------------------------------
    // [UI thread] Takes ownership of child, sets its parent and its visibility from this element's
    // visibleInTree, then starts its parameter listeners (the child is whole now); returns it.
    // Raises OutOfMemoryError (the child is then destroyed).
    UIElement& addChild(std::unique_ptr<UIElement> child);
    template <typename Element, typename... Args>
    Element& makeChild(Args&&... args)
    {
        auto child = std::make_unique<Element>(std::forward<Args>(args)...);
        Element& added = *child;
        addChild(std::move(child));
        return added;
    }
    UIElement* parent() const { return parent_; }
    std::span<UIElement* const> children() const { return {children_.data(), children_.size()}; }
    UIContext& context() const { return *context_; }

    // --- Placement -------------------------------------------------------------------------------
    // [any thread] The element's rectangle in user-area pixels.
    IntRect position() const { return position_.load(); }
    // [UI thread] Moves the element: repaints the old and the new rectangle, then relayout().
    // Nothing happens when the rectangle doesn't change.
    void setPosition(const IntRect& rect);
    // [UI thread] Stores the rectangle without repainting or relayout (for code that does both).
    void assignPosition(const IntRect& rect) { position_.store(rect); }
    // [any thread]
    uint32_t flags() const { return flags_.load(std::memory_order_acquire); }
    // [UI thread]
    void setFlags(uint32_t flags) { flags_.store(flags, std::memory_order_release); }
    int32_t zOrder() const { return zOrder_; }
    void setZOrder(int32_t z) { zOrder_ = z; }

    // --- Visibility ------------------------------------------------------------------------------
    bool visible() const { return visible_; }
    bool visibleInTree() const { return visibleInTree_; }
    // [UI thread] Sets the element's own visibility and propagates it (see the header comment).
    void setVisible(bool visible);
    // [UI thread] Steps 1-4 of the header comment.
    void applyParentVisibility(bool parentVisible);

    // --- Identity --------------------------------------------------------------------------------
    // Longer identifiers are cut at maxIdLength characters; null clears it.
    void setId(const char* id);
    const char* id() const { return id_; }
    // [UI thread] This element when its id equals `id`, else the first match among the children,
    // depth first; null when none (or when id is null).
    UIElement* findById(const char* id);

    // --- Parameter listeners ---------------------------------------------------------------------
    // An element never attaches a listener from its constructor nor detaches one in its destructor:
    // it records them (listenTo), and they hear their parameters only between startListening and
    // stopListening (see gui/parameter_links.h). The tree does both for its children: addChild
    // starts a child, and a parent stops each child before it destroys it. An element used outside
    // a tree calls them itself, once it is whole and before it is destroyed.
    // [UI thread] Attaches the recorded listeners; nothing happens when they listen already.
    void startListening() { parameterLinks_.attach(); }
    // [UI thread] Detaches them; returns once no thread can still call them.
    void stopListening() { parameterLinks_.detach(); }

    // --- Invalidation ----------------------------------------------------------------------------
    // [any thread] Adds rect (user-area pixels) to the list the layer selects. An empty rectangle
    // adds nothing; an unknown layer value is ignored.
    void postInvalidArea(DrawLayer layer, const IntRect& rect);

    // --- Working lists of the frame pipeline and of input routing --------------------------------
    RectList& localDirtyRects() { return localDirtyRects_; }
    GrowArray<UIElement*>& sortedChildren() { return sortedChildren_; }

    // --- Virtual operations (defaults in brackets) -----------------------------------------------
    // x and y are element-local pixels (pointer minus the position's top-left corner); dx and dy
    // the pointer's movement since the previous event; dt and time are seconds.

    // [UI thread] position changed. [nothing]
    virtual void relayout() {}
    // [UI thread] A press over the element; true when handled (it then becomes the dragged and the
    // focused element). [false]
    virtual bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state);
    // [UI thread] [false]
    virtual bool mouseWheel(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state);
    // [UI thread] Every element under the pointer receives it. [nothing]
    virtual void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state);
    // [UI thread] Drag life cycle: dragBegan after a handled press, dragMoved on every pointer
    // motion (wherever the pointer is), dragEnded on release, capture loss or the next handled
    // press. Begin and end always alternate. [nothing]
    virtual void dragBegan() {}
    virtual void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state);
    virtual void dragEnded() {}
    // [UI thread] Became / stopped being the hovered element. [nothing]
    virtual void pointerEntered() {}
    virtual void pointerLeft() {}
    // [UI thread] [nothing]
    virtual void focusGained() {}
    virtual void focusLost() {}
    // [UI thread] true when handled. [false]
    virtual bool keyPressed(KeyCode key);
    virtual bool keyReleased(KeyCode key);
    // [UI thread] [x below the width and y below the height, compared unsigned: negative never hits]
    virtual bool hitTest(int32_t x, int32_t y);
    // [UI thread] [stepAnimation when animated, then animateTree on every child, hidden ones too]
    virtual void animateTree(double dt, double time);
    // [any thread] [postInvalidArea(layer, position)]
    virtual void invalidateAll(DrawLayer layer);
    // [any thread] rect is element-local; not clipped to the element. [postInvalidArea(layer, rect moved by the corner)]
    virtual void invalidateRect(const IntRect& rect, DrawLayer layer);
    virtual CursorKind dragCursor() { return dragCursorKind_; }
    virtual void setDragCursor(CursorKind kind) { dragCursorKind_ = kind; }
    virtual CursorKind hoverCursor() { return hoverCursorKind_; }
    virtual void setHoverCursor(CursorKind kind) { hoverCursorKind_ = kind; }
    // [pool worker] Views are cropped to the element (pixel (0, 0) is its top-left pixel);
    // dirtyRects are non-empty, disjoint, in view coordinates. Draw only inside them. [nothing]
    virtual void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects);
    // [pool worker] [a checkerboard placeholder: 8-pixel squares of grey 150 (first) and 100, no
    // emission; depth 15000; material (128, 25, 128, 255)]
    virtual void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                              const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects);
    // [UI thread, during a frame] Whether large areas of this element's layer (raw or pbr) may be
    // drawn in pieces at the same time: true when, after this call has prepared what the draws
    // need (a resample, say), they write only inside their rectangles and only read the
    // element's state. The root then draws an element that has a batch to itself in bands of
    // rows on the pool; false draws it in one piece as usual. [false]
    virtual bool prepareBandedDraw(DrawLayer) { return false; }
    // [UI thread] One timer step of an animated element. [nothing]
    virtual void stepAnimation(double dt, double time);

protected:
    // [UI thread] Records that listener (this element or a part of it) hears parameter; it is
    // attached at startListening, or at once when the element listens already. The parameter is
    // borrowed and must outlive the element.
    void listenTo(Parameter& parameter, IParameterListener& listener) { parameterLinks_.add(parameter, listener); }
    // For the editor root, which creates its context after its element part: call attachContext
    // before anything else uses the element.
    explicit UIElement(uint32_t flags);
    void attachContext(UIContext& context) { context_ = &context; }
    // [UI thread] Destroys every child, the last added first (the editor root does it while its
    // context still exists, so that notifications still running can post into it).
    void destroyChildren();

private:
    static void destroyChild(UIElement* child);

    UIElement* parent_ = nullptr;
    Seqlocked<IntRect> position_;
    GrowArray<UIElement*> children_; // owned
    ParameterLinks parameterLinks_;
    std::atomic<uint32_t> flags_;
    int32_t zOrder_ = 0;
    UIContext* context_ = nullptr;
    bool visible_ = true;
    bool visibleInTree_ = true;
    RectList localDirtyRects_;
    GrowArray<UIElement*> sortedChildren_;
    CursorKind dragCursorKind_ = CursorKind::arrow;
    CursorKind hoverCursorKind_ = CursorKind::arrow;
    char id_[maxIdLength + 1] = {};
};

} // namespace norix
