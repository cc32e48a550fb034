#pragma once
// The thread's tile-local images of a CompositorBuffers record, checked to cover the tile.
#include "gui/compositor.h"

namespace norix::pbr {

template <typename P>
OwnedImage<P>& tileImage(std::span<OwnedImage<P>> images, const IntRect& tile, int threadIndex)
{
    if (size_t(threadIndex) >= images.size() || images[size_t(threadIndex)].width() < tile.width() ||
        images[size_t(threadIndex)].height() < tile.height())
        throw CompositorError("Lighting passes need the per-thread images of a prepared PBRCompositor");
    return images[size_t(threadIndex)];
}

} // namespace norix::pbr
