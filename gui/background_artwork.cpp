#include "gui/background_artwork.h"

#include "core/error_log.h"
#include "graphics/image_decoding.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace norix {

namespace {

bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.data() == b.data() && a.size() == b.size();
}

bool sameAssets(const BackgroundAssets& a, const BackgroundAssets& b)
{
    return sameBytes(a.diffuse, b.diffuse) && sameBytes(a.emissive, b.emissive) &&
           sameBytes(a.material, b.material) && sameBytes(a.depth, b.depth);
}

int64_t byteCount(std::span<const uint8_t> bytes)
{
    return int64_t(bytes.size());
}

// The diffuse map with the emissive image in its alpha (no emission when that does not fit).
OwnedImage<ColorRGBA8> decodeDiffuse(const BackgroundAssets& assets)
{
    OwnedImage<ColorRGBA8> diffuse = decodeImageToRGBA8(assets.diffuse.data(), byteCount(assets.diffuse));
    if (diffuse.empty())
        logError("the background diffuse image did not decode: a plain surface stands in");
    const DecodedImage emissive = decodeImage(assets.emissive.data(), byteCount(assets.emissive), 1);
    const bool emissiveFits =
        emissive.pixels && emissive.width == diffuse.width() && emissive.height == diffuse.height();
    if (!diffuse.empty() && !emissiveFits)
        logError("the background emissive image did not decode or has another size: no emission");
    for (int32_t y = 0; y < diffuse.height(); ++y) {
        ColorRGBA8* row = diffuse.row(y);
        const uint8_t* glow = emissiveFits ? emissive.pixels.get() + size_t(y) * size_t(emissive.width) : nullptr;
        for (int32_t x = 0; x < diffuse.width(); ++x)
            row[x].a = glow ? glow[x] : 0;
    }
    return diffuse;
}

std::shared_ptr<const BackgroundArtwork> decodeArtwork(const BackgroundAssets& assets)
{
    auto artwork = std::make_shared<BackgroundArtwork>();
    artwork->diffuse = decodeDiffuse(assets);
    artwork->material = decodeImageToRGBA8(assets.material.data(), byteCount(assets.material));
    if (artwork->material.empty())
        logError("the background material image did not decode: a plain material stands in");
    artwork->depth = loadDepthImage(assets.depth);
    if (artwork->depth.empty())
        logError("the background depth image did not decode: a flat surface stands in");
    return artwork;
}

struct SharedArtwork {
    BackgroundAssets assets;
    std::weak_ptr<const BackgroundArtwork> artwork;
};

} // namespace

std::shared_ptr<const BackgroundArtwork> shareBackgroundArtwork(const BackgroundAssets& assets)
{
    static std::mutex lock;
    static std::vector<SharedArtwork> shared;
    const std::lock_guard<std::mutex> guard(lock);
    std::erase_if(shared, [](const SharedArtwork& s) { return s.artwork.expired(); });
    for (const SharedArtwork& s : shared)
        if (sameAssets(s.assets, assets))
            if (std::shared_ptr<const BackgroundArtwork> artwork = s.artwork.lock())
                return artwork;
    std::shared_ptr<const BackgroundArtwork> artwork = decodeArtwork(assets);
    shared.push_back({assets, artwork});
    return artwork;
}

} // namespace norix
