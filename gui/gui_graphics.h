#pragma once
// GUIGraphics: the root element of an editor and what the format adapters drive through IGraphics.
// It owns everything the editor needs besides its widgets: the UIContext, the window, the thread
// pool, the compositor, the three material maps (diffuse with emission in alpha, depth, material)
// with their mipmap levels, the lit and finished frame images, the window buffer and the working
// lists of the frame pipeline.
//
// Sizes: the window size is the client area of the window; the user size is the largest valid
// editor size (SizeRules::largestSizeNotAbove) that fits in it; the user area is that size centred
// in the window (cut at the window's edges when the window is smaller). Elements draw in user-area
// pixels; the window buffer is in window pixels and the bands around the user area are black.
//
// Frame pipeline (gui/frame_pipeline.cpp):
//   timer tick   collectDirtyRegions: drain the context's two invalid-area lists, then
//                computeUpdateAreas: clip to the user area, make disjoint, grow the PBR areas by
//                the redraw margin (clamped to the user area) into the areas to light, add the Raw
//                areas into the update areas, move them into window coordinates.
//   paint        renderFrame: 1 gatherDrawLists, 2 renderPBRElements into level 0 of the maps,
//                3 rebuildMipmaps (with the depth border), 4 compositeAreas (64 x 64 tiles lit by
//                the compositor into litImage), 5 copy the update areas from litImage into
//                frameImage, 6 renderRawElements over them, 7 convertPixels: the changed pixels
//                into the window buffer in the window's byte order (frameImage keeps R, G, B, A),
//                8 blitToWindow: after a resize, clear the window buffer and copy all of the user
//                area (converting), 9 forget the areas (a second paint before the next tick finds
//                nothing to do: the window buffer still holds the picture).
//   Elements of a draw list are drawn in batches of mutually disjoint rectangles, each batch one
//   ThreadPool::runParallel; overlapping elements therefore draw one after the other in ascending
//   zOrder, then tree order (elements outside the areas take no part). An element alone in its
//   batch whose prepareBandedDraw allows it (the background, a layer over the whole editor) is
//   drawn in bands of rows on the pool when its part is large. Mipmap levels are built one after
//   the other, both chains' areas of a level in bands on the pool. Small row work (copies,
//   conversion) stays on the UI thread.
//
// Construction takes the window factory (each back-end makes its own window; tests use the
// offscreen one) and the compositor factory, so nothing is chosen by a virtual call while the
// object is being built.
//
// Destruction: the window is closed, then the widgets are destroyed while the context still
// exists (each stops listening to its parameters first, after which no host thread can post
// into the context), then the context, the compositor, the pool and the images.
//
// Threads: every operation [UI thread] (the window thread), except the invalidation that elements
// post from any thread into the context. Element drawing and lighting run on the pool's workers
// while the UI thread waits for them.
#include "core/grow_array.h"
#include "core/thread_pool.h"
#include "graphics/image.h"
#include "graphics/mipmap.h"
#include "gui/compositor.h"
#include "gui/graphics_interface.h"
#include "gui/rect_list.h"
#include "gui/size_rules.h"
#include "gui/ui_context.h"
#include "gui/ui_element.h"
#include "platform/window.h"
#include "platform/window_factory.h"

#include <cstdint>
#include <memory>

namespace norix {

// [UI thread] Builds the root's compositor on the root's pool, during the root's construction.
using CompositorFactory = std::unique_ptr<ICompositor> (*)(ThreadPool& pool);

// The default: the editor's PBR compositor with its eight lighting passes.
std::unique_ptr<ICompositor> makePBRCompositor(ThreadPool& pool);

// What the root is given when it is made.
struct EditorRootServices {
    WindowFactory windowFactory = nullptr; // null: openEditorWindow opens no window
    CompositorFactory compositorFactory = makePBRCompositor;
    int32_t maxWorkers = 2; // pool size: one worker per processor, at most this many (0: no cap)
};

class GUIGraphics : public UIElement, public IGraphics, public IEditorRoot {
public:
    static constexpr int32_t tileSize = 64;
    static constexpr int32_t defaultRedrawMargin = 20;
    static constexpr int32_t bandRows = 128; // rows per piece of the copy and conversion work
    static constexpr int32_t mipmapBandRows = 64; // rows per piece of a mipmap level
    // Up to this many pixels, row work and the banded draw of an element stay on the UI thread:
    // waking the workers would cost more than sharing the work saves.
    static constexpr int64_t inlinePixels = int64_t(1) << 18;

    // [UI thread] flags are the root element's ElementFlags. Raises OutOfMemoryError.
    GUIGraphics(const SizeRules& sizeRules, uint32_t flags, const EditorRootServices& services);
    ~GUIGraphics() override;

    // --- IGraphics -------------------------------------------------------------------------------
    // backend 0..4; the window factory decides which it can serve (null handle when none). An
    // unknown backend opens nothing and returns null.
    void* openEditorWindow(void* parent, void* controlInfo, IClient* hostCallbacks,
                           WindowBackendKind backend) override;
    void closeEditorWindow() override;
    void editorSize(int32_t& width, int32_t& height) override;
    bool isSizeAdjustable() override;
    void largestValidSizeBelow(int32_t& width, int32_t& height) override;
    void nearestValidSize(int32_t& width, int32_t& height) override;
    bool resizeEditorWindow(int32_t width, int32_t height) override;
    // [UI thread] Where the host's own loop drives the window (Linux): handles its pending events
    // and runs the timer when due.
    void idleFromHost() override;

    // --- IEditorRoot -----------------------------------------------------------------------------
    UIElement& rootElement() override { return *this; }
    const SizeRules& editorSizeRules() const override { return sizeRules_; }
    PixelSize currentUserSize() const override { return {userWidth_, userHeight_}; }
    PixelSize currentWindowSize() const override { return {windowWidth_, windowHeight_}; }
    IClient* editorHostCallbacks() const override { return hostCallbacks_; }
    IWindow* editorWindow() const override { return window_.get(); }

    // [UI thread] Pixels added around every PBR invalid area before lighting (lights reach past
    // an element's edge). 20 unless set.
    void setRedrawMargin(int32_t margin) { redrawMargin_ = margin; }
    int32_t redrawMargin() const { return redrawMargin_; }

    // --- Frame pipeline (see the header comment) -------------------------------------------------
    virtual void collectDirtyRegions();
    virtual void computeUpdateAreas();
    // The window's client area is now width x height; returns the window buffer the window copies
    // from (valid until the next call). Raises OutOfMemoryError.
    virtual WindowBufferView windowResized(int32_t width, int32_t height);
    virtual void renderFrame(WindowPixelFormat format);
    virtual void gatherDrawLists();
    virtual void renderPBRElements();
    virtual void rebuildMipmaps();
    virtual void compositeAreas(const ImageView<ColorRGBA8>& output);
    virtual void renderRawElements();
    virtual void convertPixels(WindowPixelFormat format);
    virtual void blitToWindow(WindowPixelFormat format);

    // --- What the pipeline holds, for the editor, tests and benchmarks ---------------------------
    UIContext& uiContext() { return *uiContext_; }
    ThreadPool& threadPool() { return *threadPool_; }
    ICompositor& compositor() { return *compositor_; }
    IntRect userArea() const { return userArea_; }
    Mipmap<ColorRGBA8>& diffuseMap() { return diffuseMap_; }
    Mipmap<ColorL16>& depthMap() { return depthMap_; }
    Mipmap<ColorRGBA8>& materialMap() { return materialMap_; }
    const OwnedImage<ColorRGBA8>& litImage() const { return litImage_; }
    const OwnedImage<ColorRGBA8>& frameImage() const { return frameImage_; }
    WindowBufferView windowBuffer() const;
    const RectList& pbrDirtyAreas() const { return pbrDirty_; }
    const RectList& rawDirtyAreas() const { return rawDirty_; }
    const RectList& litAreas() const { return litAreas_; }
    const RectList& updateAreas() const { return updateAreas_; }
    const RectList& windowAreas() const { return windowAreas_; }
    bool wholeWindowPending() const { return wholeWindowPending_; }
    // The window rectangle the next paint changes; empty when nothing is pending.
    IntRect pendingUpdateBounds() const;
    // The same as disjoint rectangles (the whole window after a resize); valid until the next
    // collect or paint.
    std::span<const IntRect> pendingUpdateAreas() const;

protected:
    // [UI thread] Destroys every child element (and with them their parameter listeners) while the
    // context still exists. The destructor calls it; a subclass may call it earlier from its own
    // destructor when its widgets use the subclass's fields.
    void destroyWidgets();

private:
    class WindowListener;
    struct DrawTargets;

    void placeRootAt(int32_t width, int32_t height);
    void resizeImages();
    bool windowMemoryOnOffer() const;
    void drawInBatches(const GrowArray<UIElement*>& list, const RectList& areas, const DrawTargets& targets);
    static IntRect placedElement(const UIElement& element, const DrawTargets& targets);
    // The parts of areas inside placed, in the element's own coordinates.
    static void collectLocalParts(const RectList& areas, const IntRect& placed, RectList& parts);
    void drawElement(UIElement& element, const RectList& areas, const DrawTargets& targets);
    // Draws an element that has a batch to itself in bands on the pool; false when it declines.
    bool drawInBands(UIElement& element, const RectList& areas, const DrawTargets& targets);
    void drawPlaced(UIElement& element, const IntRect& placed, std::span<const IntRect> rects,
                    const DrawTargets& targets);
    void fillDepthBorder(const IntRect& r);
    static MipmapQuality diffuseQuality(size_t level);
    static MipmapQuality depthQuality(size_t level);
    // Halves areas from level - 1 to level of map for a filter of the given quality and appends
    // them, cut into bands, to mipBands_; returns how many it appended.
    template <typename P>
    size_t halveAndCut(const Mipmap<P>& map, RectList& areas, size_t level, MipmapQuality quality);
    void copyLitIntoFrame();
    // Copies the frame's pixels under windowAreas (window coordinates, inside the user area) into
    // the window buffer, converted to format.
    void copyConverted(WindowPixelFormat format, const RectList& windowAreas);
    template <typename Work>
    void runOverBands(const RectList& areas, Work&& work);
    void clearPipelineAreas();

    SizeRules sizeRules_;
    WindowFactory windowFactory_;
    IClient* hostCallbacks_ = nullptr;
    std::unique_ptr<UIContext> uiContext_;
    std::unique_ptr<WindowListener> windowListener_;
    std::unique_ptr<ThreadPool> threadPool_;
    std::unique_ptr<ICompositor> compositor_;
    std::unique_ptr<IWindow> window_;

    int32_t windowWidth_, windowHeight_;
    int32_t userWidth_, userHeight_;
    IntRect userArea_{};
    IntRect wholeWindow_{};
    bool firstResizePending_ = true;
    bool clearPending_ = false;
    bool wholeWindowPending_ = false;
    bool imagesReady_ = false;
    int32_t redrawMargin_ = defaultRedrawMargin;

    Mipmap<ColorRGBA8> diffuseMap_;
    Mipmap<ColorL16> depthMap_;
    Mipmap<ColorRGBA8> materialMap_;

    RectList rawDirty_, pbrDirty_, scratchAreas_, diffuseMipAreas_, depthMipAreas_, grownPbrAreas_, litAreas_,
        tiles_, updateCandidates_, updateAreas_, windowCandidates_, windowAreas_, bands_, elementParts_, elementBands_,
        mipBands_, mipScratch_, frameCopyAreas_;
    GrowArray<UIElement*> rawDrawList_, pbrDrawList_, meetingDrawList_;

    OwnedImage<ColorRGBA8> litImage_;
    OwnedImage<ColorRGBA8> frameImage_;
    // The window buffer: the window's memory when it offers some of the window's size (shared
    // with the display server), else ownWindowBuffer_ (16-byte aligned, rows of 4 x width bytes).
    WindowBufferView windowView_{};
    WindowBufferView offeredWindowMemory_{}; // what the window offered with its last size
    void* ownWindowBuffer_ = nullptr;
};

} // namespace norix
