#pragma once
// The compositor turns the three material maps the widgets paint (diffuse with emission in alpha,
// material, depth; each a Mipmap) into the lit RGBA image the window shows. The frame pipeline
// cuts the changed areas into tiles and hands them over; a compositor runs an ordered list of
// lighting passes over every tile, tiles spread over the editor's thread pool.
//
//   ICompositor        what the frame pipeline holds
//   CompositorPass     one lighting stage, run for every tile
//   CompositorBuffers  the inputs and outputs of one lightTiles call, handed to every pass
//
// Threads: prepareBuffers and lightTiles are called on the UI thread and never overlap;
// CompositorPass::processTile runs on the pool's workers, one tile per call.
#include "graphics/image.h"
#include "graphics/mipmap.h"

#include <cstdint>
#include <exception>
#include <span>

namespace norix {

// lightTiles was asked to do what the compositor can't: maps whose level 0 doesn't have the
// output's size, or tiles before a successful prepareBuffers. Static message, allocates nothing.
class CompositorError final : public std::exception {
public:
    explicit CompositorError(const char* staticMessage) noexcept : message_(staticMessage) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

// Everything a pass reads and writes for one lightTiles call; built on the caller's stack.
// The mipmaps are only read while the compositor runs. The per-thread arrays are empty except
// with PBRCompositor, which has one element per worker, indexed by thread index; pixel (x, y) of
// a tile is element (x - tile.minX, y - tile.minY) there.
struct CompositorBuffers {
    ImageView<ColorRGBA8> output; // lit pixels, in tile coordinates
    const Mipmap<ColorRGBA8>* diffuse = nullptr;
    const Mipmap<ColorRGBA8>* material = nullptr; // level 0 only
    const Mipmap<ColorL16>* depth = nullptr;
    std::span<ImageRGB32F> normals;
    std::span<ImageRGBA32F> accumulators;
    std::span<ImageL32F> curvatures;
};

class CompositorPass {
public:
    explicit CompositorPass(int32_t workerCount) : workerCount(workerCount) {}
    virtual ~CompositorPass() = default;
    CompositorPass(const CompositorPass&) = delete;
    CompositorPass& operator=(const CompositorPass&) = delete;

    // [UI thread] The lit area is now width x height, tiles at most tileWidth x tileHeight. Sizes
    // the pass's own per-thread storage; raises OutOfMemoryError when it can't, and the frame
    // must then not be lit. The default does nothing.
    virtual void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight);

    // [worker thread] Computes the pass for every pixel of tile (output coordinates), using only
    // the per-thread slots of threadIndex (0 <= threadIndex < workerCount).
    virtual void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) = 0;

    const int32_t workerCount; // the pool's worker count when the pass was built
    bool enabled = true;       // [UI thread, between frames] skipped for every tile when false
};

class ICompositor {
public:
    virtual ~ICompositor() = default;

    // [UI thread] Called whenever the lit area changes size, before the next lightTiles. Raises
    // OutOfMemoryError when a buffer can't be had; lightTiles then refuses to light until a later
    // prepareBuffers succeeds.
    virtual void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) = 0;

    // [UI thread] Lights every tile (non-overlapping rectangles inside output) from the maps,
    // whose level 0 has the output's size, and returns when all are done. An exception raised
    // while lighting (out of memory, CompositorError) comes back out of this call.
    virtual void lightTiles(const ImageView<ColorRGBA8>& output, std::span<const IntRect> tiles,
                            const Mipmap<ColorRGBA8>& diffuse, const Mipmap<ColorRGBA8>& material,
                            const Mipmap<ColorL16>& depth) = 0;
};

} // namespace norix
