/*
 * Implements the editor root behind IGraphics: opening, closing and sizing the host's window, and
 * a listener through which the window reports input, paints, size changes and timer ticks. Input
 * is shifted from window pixels into user-area pixels before InputRouter sees it, while paint,
 * resize and tick calls go to the frame pipeline behind guarded, so no exception reaches the
 * host's message loop. Window-size events flow through windowResized, which reallocates the images
 * and picks the window buffer from windowView_, offeredWindowMemory_ and ownWindowBuffer_.
 * closeEditorWindow re-arms firstResizePending_ so the next window's first size rebuilds
 * everything.
 */
#include "gui/gui_graphics.h"

#include "core/aligned_block.h"
#include "core/error_log.h"
#include "gui/event_routing.h"
#include "gui/pbr_compositor.h"

#include <exception>

namespace norix {

namespace {

// Used by both resizeAlignedBlock and freeAlignedBlock on ownWindowBuffer_, so the two must always
// get the same value.
constexpr size_t windowBufferAlignment = 16;

// Window events arrive from the host's message loop: nothing may unwind into it.
template <typename F>
void guarded(const char* what, F&& f) noexcept
{
    try {
        f();
    } catch (const std::exception& e) {
        // The context string is logged first, then the exception's own message, so the log shows
        // which stage failed.
        logError(what);
        logError(e.what());
    } catch (...) {
        logError(what);
    }
}

} // namespace

// Chosen by the constructor whenever EditorRootServices::compositorFactory is null.
std::unique_ptr<ICompositor> makePBRCompositor(ThreadPool& pool)
{
    return std::make_unique<PBRCompositor>(pool);
}

// Forwards the window's reports to the root: input through the element tree (positions moved
// into user-area pixels), everything else to the frame pipeline.
class GUIGraphics::WindowListener final : public IWindowListener {
public:
    // The router keeps the root's UIContext, so the root must create uiContext_ before it creates
    // this listener.
    explicit WindowListener(GUIGraphics& root) : root_(root), router_(root, *root.uiContext_) {}

    bool pointerPressed(int32_t x, int32_t y, PointerButton button, bool isDoubleClick,
                        const MouseState& state) override
    {
        // Example: with userArea_.minX 40, a press at window x 100 reaches the router at x 60;
        // presses in the left band give negative x.
        return router_.pointerPressed(userX(x), userY(y), button, isDoubleClick, state);
    }
    bool pointerReleased(int32_t x, int32_t y, PointerButton button, const MouseState& state) override
    {
        return router_.pointerReleased(userX(x), userY(y), button, state);
    }
    bool wheelTurned(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override
    {
        return router_.wheelTurned(userX(x), userY(y), dx, dy, state);
    }
    void pointerMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override
    {
        router_.pointerMoved(userX(x), userY(y), dx, dy, state);
    }
    bool keyPressed(KeyCode key) override { return router_.keyPressed(key); }
    bool keyReleased(KeyCode key) override { return router_.keyReleased(key); }
    void paint(WindowPixelFormat format) override
    {
        guarded("drawing a frame failed", [&] { root_.renderFrame(format); });
    }
    WindowBufferView sizeChanged(int32_t width, int32_t height, const WindowBufferView& offered) override
    {
        // Stored before windowResized runs because resizeImages and windowMemoryOnOffer read it;
        // if the resize throws, the empty view is returned.
        root_.offeredWindowMemory_ = offered;
        WindowBufferView view{};
        guarded("resizing the editor failed", [&] { view = root_.windowResized(width, height); });
        return view;
    }
    void collectDirtyRegions() override
    {
        guarded("collecting repaint areas failed", [&] { root_.collectDirtyRegions(); });
    }
    IntRect pendingUpdateBounds() override { return root_.pendingUpdateBounds(); }
    std::span<const IntRect> pendingUpdateAreas() override { return root_.pendingUpdateAreas(); }
    void captureLost() override { router_.captureLost(); }
    void pointerLeftWindow() override { router_.pointerLeftWindow(); }
    void timerTick(double dt, double time) override
    {
        guarded("animating the editor failed", [&] { root_.animateTree(dt, time); });
    }
    CursorKind currentCursor() override { return router_.currentCursor(); }

private:
    // userArea_ is recomputed by windowResized whenever the window size changes.
    int32_t userX(int32_t x) const { return x - root_.userArea_.minX; }
    int32_t userY(int32_t y) const { return y - root_.userArea_.minY; }

    GUIGraphics& root_;
    InputRouter router_;
};

GUIGraphics::GUIGraphics(const SizeRules& sizeRules, uint32_t flags, const EditorRootServices& services)
    : UIElement(flags), sizeRules_(sizeRules), windowFactory_(services.windowFactory),
      windowWidth_(sizeRules.defaultWidth), windowHeight_(sizeRules.defaultHeight),
      userWidth_(sizeRules.defaultWidth), userHeight_(sizeRules.defaultHeight)
{
    // Order matters: the context is attached before the listener builds its router on it, and the
    // pool exists before the compositor is made on it.
    uiContext_ = std::make_unique<UIContext>(*this);
    attachContext(*uiContext_);
    windowListener_ = std::make_unique<WindowListener>(*this);
    threadPool_ = std::make_unique<ThreadPool>(0, services.maxWorkers, 0);
    // A null factory in services falls back to the PBR compositor.
    const CompositorFactory makeCompositor = services.compositorFactory ? services.compositorFactory
                                                                        : makePBRCompositor;
    compositor_ = makeCompositor(*threadPool_);
}

GUIGraphics::~GUIGraphics()
{
    // The window goes first so that no paint, tick or input can reach widgets or images being torn
    // down.
    closeEditorWindow();
    destroyWidgets();
    uiContext_.reset();
    compositor_.reset(); // before the pool it lights on
    threadPool_.reset();
    // ownWindowBuffer_ is null when the window's memory was in use or no buffer was made.
    freeAlignedBlock(ownWindowBuffer_, windowBufferAlignment);
}

void GUIGraphics::destroyWidgets()
{
    // The context's references must not outlive the elements they point at.
    uiContext_->focused = uiContext_->dragged = uiContext_->hovered = nullptr;
    // Runs after the pointers are cleared, so focus, drag and hover can never point at a freed
    // child.
    destroyChildren();
}

void* GUIGraphics::openEditorWindow(void* parent, void*, IClient* hostCallbacks, WindowBackendKind backend)
{
    const int32_t kind = int32_t(backend);
    // Values 0 through 4 pass, including 2 which has no named kind; the factory decides what it
    // serves.
    if (kind < 0 || kind > 4)
        return nullptr; // an adapter's mistake: better no editor than a host brought down
    // Stored and the root placed even without a factory, so size queries and layout match the user
    // size before any window exists.
    hostCallbacks_ = hostCallbacks;
    placeRootAt(userWidth_, userHeight_);
    invalidateAll(DrawLayer::pbr); // the first frame of a window draws and lights everything
    if (!windowFactory_)
        return nullptr;
    WindowCreateRequest request;
    request.parent = parent;
    request.backend = kind;
    request.width = windowWidth_;
    request.height = windowHeight_;
    request.listener = windowListener_.get();
    // Assigning replaces any window still open, destroying it.
    window_ = windowFactory_(request);
    return window_ ? window_->nativeHandle() : nullptr;
}

void GUIGraphics::closeEditorWindow()
{
    window_.reset();
    hostCallbacks_ = nullptr;
    // Only a view into the window's own memory is dropped; a view on ownWindowBuffer_ survives the
    // window.
    if (windowView_.pixels && windowView_.pixels == offeredWindowMemory_.pixels) {
        // The window's memory went with it: the next window's first size sets up a buffer again.
        windowView_ = {};
        firstResizePending_ = true;
    }
    offeredWindowMemory_ = {};
}

void GUIGraphics::editorSize(int32_t& width, int32_t& height)
{
    // The window size, not the user size: the host sizes its frame from this.
    width = windowWidth_;
    height = windowHeight_;
}

bool GUIGraphics::isSizeAdjustable()
{
    return sizeRules_.isSizeAdjustable();
}

void GUIGraphics::largestValidSizeBelow(int32_t& width, int32_t& height)
{
    sizeRules_.largestSizeNotAbove(width, height);
}

void GUIGraphics::nearestValidSize(int32_t& width, int32_t& height)
{
    sizeRules_.snapToNearestSize(width, height);
}

void GUIGraphics::idleFromHost()
{
    if (window_)
        window_->processPendingEvents();
}

bool GUIGraphics::resizeEditorWindow(int32_t width, int32_t height)
{
    // True even when no window is open, because nothing needs to change.
    if (width == windowWidth_ && height == windowHeight_)
        return true;
    return window_ && window_->resizeClientArea(width, height, false);
}

void GUIGraphics::placeRootAt(int32_t width, int32_t height)
{
    const IntRect wanted{0, 0, width, height};
    // An unchanged position skips both invalidations and the relayout.
    if (position() == wanted)
        return;
    // Invalidates the old extent, then the new one after moving, so both get redrawn.
    invalidateAll(DrawLayer::own);
    assignPosition(wanted);
    invalidateAll(DrawLayer::own);
    relayout();
}

// The shown part of an axis: centred when the window is larger, cut when it is smaller.
static void centreAxis(int32_t windowLength, int32_t userLength, int32_t& offset, int32_t& shown)
{
    // Example: window 500, user 400 gives offset 50, shown 400; window 300, user 400 gives offset
    // 0, shown 300, cutting the right or bottom part.
    offset = windowLength >= userLength ? (windowLength - userLength) / 2 : 0;
    shown = std::min(windowLength, userLength);
}

WindowBufferView GUIGraphics::windowResized(int32_t width, int32_t height)
{
    // Negative sizes from the window count as zero.
    width = std::max(width, 0);
    height = std::max(height, 0);
    bool windowChanged = width != windowWidth_ || height != windowHeight_;
    windowWidth_ = width;
    windowHeight_ = height;
    wholeWindow_ = {0, 0, width, height};
    int32_t userW = width, userH = height;
    // Example: a window of 900 x 700 may give a smaller user size if the rules allow no size that
    // large.
    sizeRules_.largestSizeNotAbove(userW, userH);
    bool userChanged = userW != userWidth_ || userH != userHeight_;
    userWidth_ = userW;
    userHeight_ = userH;
    // Other memory to show from holds no frame yet: all of the window goes into it.
    if (windowMemoryOnOffer() ? offeredWindowMemory_.pixels != windowView_.pixels : windowView_.pixels != ownWindowBuffer_)
        windowChanged = true;
    if (firstResizePending_) {
        firstResizePending_ = false;
        // The first size after construction or after a window closed rebuilds images, areas and
        // the whole frame.
        windowChanged = userChanged = true;
    }
    // The images first: the areas computed below must never point outside them. A size that
    // didn't change keeps everything (unless an earlier attempt failed half-way).
    if (windowChanged || userChanged || !imagesReady_) {
        // Stays false if anything below throws, so the next call retries even with an unchanged
        // size.
        imagesReady_ = false;
        if (windowView_.pixels != ownWindowBuffer_)
            windowView_ = {}; // the window may free its old memory now: never draw into it again
        // The compositor works in user-size images cut into tileSize squares.
        compositor_->prepareBuffers(userW, userH, tileSize, tileSize);
        resizeImages();
        imagesReady_ = true;
    }
    if (windowChanged) {
        int32_t offsetX, offsetY, shownW, shownH;
        centreAxis(windowWidth_, userW, offsetX, shownW);
        centreAxis(windowHeight_, userH, offsetY, shownH);
        // userArea_ is in window coordinates; the input shift and the blit both read it.
        userArea_ = {offsetX, offsetY, offsetX + shownW, offsetY + shownH};
        // Makes pendingUpdateAreas and pendingUpdateBounds report the whole window until the areas
        // are next cleared.
        wholeWindowPending_ = true;
        // Only a new user size needs the whole shown part relit; a pure window move of the user
        // area just needs the blit.
        if (userChanged)
            pbrDirty_.push({0, 0, shownW, shownH});
        computeUpdateAreas();
    }
    // Called on every size so layout follows the user size; placeRootAt returns early when nothing
    // moved.
    placeRootAt(userW, userH);
    return windowBuffer();
}

void GUIGraphics::resizeImages()
{
    const int32_t w = userWidth_, h = userHeight_;
    diffuseMap_.allocateLevels(5, w, h);
    depthMap_.allocateLevels(4, w, h);
    materialMap_.allocateLevels(0, w, h);
    // Level 0 is resized again with a border, since the lighting's neighbour reads may go past the
    // image's edge.
    if (depthMap_.levelCount() > 0)
        depthMap_.level(0).resize(w, h, 1, 1, 2); // a border that the lighting's neighbour reads may touch
    litImage_.resize(w, h, 0, 16);
    frameImage_.resize(w, h, 0, 16, 3);
    // Memory offered at the window's size replaces the own buffer, which is freed at once.
    if (windowMemoryOnOffer()) {
        windowView_ = offeredWindowMemory_;
        freeAlignedBlock(ownWindowBuffer_, windowBufferAlignment);
        ownWindowBuffer_ = nullptr;
        return;
    }
    // Four bytes per pixel; with a zero-size window the block is left as it is, and windowBuffer
    // returns an empty view.
    const size_t bytes = size_t(windowWidth_) * size_t(windowHeight_) * 4;
    if (bytes)
        ownWindowBuffer_ = resizeAlignedBlock(ownWindowBuffer_, bytes, windowBufferAlignment);
    windowView_ = {windowWidth_, windowHeight_, int64_t(windowWidth_) * 4, static_cast<uint32_t*>(ownWindowBuffer_)};
}

bool GUIGraphics::windowMemoryOnOffer() const
{
    const WindowBufferView& m = offeredWindowMemory_;
    // Example: width 100 accepts pitch 400 or 416 but rejects 396 (too short) and 402 (not whole
    // pixels).
    return m.pixels && m.width == windowWidth_ && m.height == windowHeight_ && m.pitch >= int64_t(m.width) * 4 &&
           m.pitch % 4 == 0;
}

WindowBufferView GUIGraphics::windowBuffer() const
{
    // Empty when there is no buffer or the window has no area, so the window copies nothing.
    if (!windowView_.pixels || windowWidth_ <= 0 || windowHeight_ <= 0)
        return {};
    return windowView_;
}

std::span<const IntRect> GUIGraphics::pendingUpdateAreas() const
{
    if (wholeWindowPending_)
        return {&wholeWindow_, windowWidth_ > 0 && windowHeight_ > 0 ? 1u : 0u};
    return {windowAreas_.data(), windowAreas_.size()};
}

IntRect GUIGraphics::pendingUpdateBounds() const
{
    IntRect bounds{};
    // Built from windowCandidates_, so the bounds may reach past the disjoint windowAreas_.
    for (const IntRect& r : windowCandidates_)
        bounds = boundingRect(bounds, r);
    if (wholeWindowPending_)
        bounds = boundingRect(bounds, IntRect{0, 0, windowWidth_, windowHeight_});
    // An empty union becomes a zeroed rectangle, so callers can test for nothing pending.
    return bounds.empty() ? IntRect{} : bounds;
}

} // namespace norix
