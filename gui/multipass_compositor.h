#pragma once
// MultipassCompositor: runs an ordered list of owned passes over every tile, the tiles spread over
// a borrowed ThreadPool. All passes of one tile run one after another on one thread, in list
// order; different tiles run at the same time on different threads.
//
// Worker threads take the calling thread's floating-point mode (MXCSR and x87 control word) for
// the duration of a tile, so a pixel's value doesn't depend on which thread lit it. An exception
// raised by a pass on any thread stops the remaining tiles and is raised again by lightTiles on
// the calling thread.
//
// Threads: every public operation is [UI thread]; passes run on the pool's workers during
// lightTiles.
#include "core/thread_pool.h"
#include "gui/compositor.h"

#include <memory>
#include <vector>

namespace norix {

class MultipassCompositor : public ICompositor {
public:
    explicit MultipassCompositor(ThreadPool& pool) : pool_(pool) {}
    ~MultipassCompositor() override = default; // destroys the passes in list order

    // Adds an owned pass at the end of the list. Raises OutOfMemoryError.
    virtual void appendPass(std::unique_ptr<CompositorPass> pass);

    // Every pass's prepareBuffers in list order, enabled or not.
    void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) override;
    void lightTiles(const ImageView<ColorRGBA8>& output, std::span<const IntRect> tiles,
                    const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                    const Mipmap<ColorL16>& depth) override;

    ThreadPool& workerPool() const { return pool_; }
    size_t passCount() const { return passes_.size(); }
    CompositorPass& pass(size_t index) const { return *passes_[index]; }

protected:
    // Adds what a subclass hands its passes (per-thread images) and checks it can light now;
    // raises CompositorError when not. The default adds nothing.
    virtual void completeBuffers(CompositorBuffers& buffers);
    // Lights one tile on thread threadIndex; the default runs every enabled pass.
    virtual void lightTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void runEnabledPasses(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);

private:
    ThreadPool& pool_;
    std::vector<std::unique_ptr<CompositorPass>> passes_;
};

// A MultipassCompositor under its own name, for callers that light without the PBR passes.
class SimpleRawCompositor : public MultipassCompositor {
public:
    using MultipassCompositor::MultipassCompositor;
};

} // namespace norix
