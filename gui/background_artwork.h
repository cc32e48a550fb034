#pragma once
// The decoded maps of a baked background, shared by every editor of the process made over the
// same assets: decoded at full size they take tens of megabytes (three 1600 x 1100 maps are
// 17.6 MB), which each open editor would otherwise hold again.
//
// The registry keeps no editor's artwork alive: the last holder frees it, and the next editor
// that asks decodes it again.
//
// Threads: shareBackgroundArtwork [any thread; callers are serialised, one decodes while the
// others wait]. The artwork itself is immutable once shared.
#include "graphics/image.h"
#include "gui/pbr_background.h"

#include <memory>

namespace norix {

struct BackgroundArtwork {
    OwnedImage<ColorRGBA8> diffuse; // r, g, b, and the emission in a; empty when it did not decode
    OwnedImage<ColorRGBA8> material;
    OwnedImage<ColorL16> depth;
};

// The decoded artwork of assets (identified by where their bytes are and how many there are,
// which for embedded assets is the same for every editor). Decoding failures are logged once per
// decode and leave the map empty. Raises OutOfMemoryError.
std::shared_ptr<const BackgroundArtwork> shareBackgroundArtwork(const BackgroundAssets& assets);

} // namespace norix
