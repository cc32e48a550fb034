#include "gui/multipass_compositor.h"

#include "core/errors.h"
#include "core/fp_control.h"

#include <atomic>
#include <new>

namespace norix {

namespace {

// The calling thread's floating-point mode, taken over by a worker for one tile. Only control
// bits travel: the sticky exception flags (MXCSR bits 0-5) start clear.
struct FpMode {
    uint32_t mxcsr = readMxcsr() & ~0x3Fu;
    uint16_t x87 = readX87ControlWord();
};

// The first exception of a batch, carried from whichever thread raised it back to the caller.
// std::current_exception refers to the thrown object itself, so keeping it allocates nothing.
class FirstFailure {
public:
    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    void capture()
    {
        if (!claimed_.exchange(true, std::memory_order_acq_rel)) {
            error_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
    }
    // After the batch: the pool's wait has ordered every capture before this.
    void rethrowIfAny()
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::atomic<bool> claimed_{false};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
};

} // namespace

void CompositorPass::prepareBuffers(int32_t, int32_t, int32_t, int32_t) {}

void MultipassCompositor::appendPass(std::unique_ptr<CompositorPass> pass)
{
    try {
        passes_.push_back(std::move(pass));
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
    }
}

void MultipassCompositor::prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight)
{
    for (auto& pass : passes_)
        pass->prepareBuffers(width, height, tileWidth, tileHeight);
}

void MultipassCompositor::completeBuffers(CompositorBuffers&) {}

void MultipassCompositor::lightTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex)
{
    runEnabledPasses(buffers, tile, threadIndex);
}

void MultipassCompositor::runEnabledPasses(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex)
{
    for (auto& pass : passes_)
        if (pass->enabled)
            pass->processTile(buffers, tile, threadIndex);
}

static bool levelZeroMatches(size_t levels, int32_t w, int32_t h, const ImageView<ColorRGBA8>& output)
{
    return levels > 0 && w == output.width && h == output.height;
}

void MultipassCompositor::lightTiles(const ImageView<ColorRGBA8>& output, std::span<const IntRect> tiles,
                                     const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                                     const Mipmap<ColorL16>& depth)
{
    if (tiles.empty())
        return;
    // Tiles are clipped to the output below; maps of another size would be read out of bounds.
    const auto levelSize = [](const auto& map) {
        return map.levelCount() ? std::pair(map.level(0).width(), map.level(0).height()) : std::pair(0, 0);
    };
    const auto [dw, dh] = levelSize(diffuse);
    const auto [mw, mh] = levelSize(material);
    const auto [zw, zh] = levelSize(depth);
    if (!levelZeroMatches(diffuse.levelCount(), dw, dh, output) ||
        !levelZeroMatches(material.levelCount(), mw, mh, output) ||
        !levelZeroMatches(depth.levelCount(), zw, zh, output))
        throw CompositorError("Material maps don't match the lit image");

    CompositorBuffers buffers{output, &diffuse, &material, &depth, {}, {}, {}};
    completeBuffers(buffers);

    const FpMode callerMode;
    FirstFailure failure;
    auto task = [&](int item, int threadIndex) {
        if (failure.failed())
            return;
        const IntRect tile = tiles[size_t(item)].intersected(output.bounds());
        if (tile.empty())
            return;
        FpModeScope mode(callerMode.mxcsr, callerMode.x87);
        try {
            lightTile(buffers, tile, threadIndex);
        } catch (...) {
            failure.capture();
        }
    };
    pool_.runParallel(int(tiles.size()), task);
    failure.rethrowIfAny();
}

} // namespace norix
