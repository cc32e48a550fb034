/*
 * Decodes a baked background's diffuse, emissive, material and depth images into one
 * BackgroundArtwork and hands the same object to callers whose assets point at the same bytes.
 * shareBackgroundArtwork asks a process-wide SharedByKey registry, with sameAssets as the key
 * comparison and decodeArtwork as the way to make a missing entry. Each map is decoded on its own,
 * and a map that fails is logged and left empty without stopping the others.
 */
#include "gui/background_artwork.h"

#include "core/error_log.h"
#include "core/shared_by_key.h"
#include "graphics/image_decoding.h"

namespace norix {

namespace {

bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    // Identity is by address and length, not content: two copies of the same bytes at different
    // addresses are decoded twice.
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
    // When the diffuse is empty its size is 0 x 0, so no emissive image fits, and the loop below
    // has no rows to visit.
    const bool emissiveFits =
        emissive.pixels && emissive.width == diffuse.width() && emissive.height == diffuse.height();
    // The emissive error is logged only when the diffuse decoded, so a failed diffuse does not
    // also produce a second message.
    if (!diffuse.empty() && !emissiveFits)
        logError("the background emissive image did not decode or has another size: no emission");
    for (int32_t y = 0; y < diffuse.height(); ++y) {
        ColorRGBA8* row = diffuse.row(y);
        // decodeImage was asked for one channel, so an emissive row is width bytes long; the
        // size_t products keep large images from overflowing int.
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

} // namespace

std::shared_ptr<const BackgroundArtwork> shareBackgroundArtwork(const BackgroundAssets& assets)
{
    static SharedByKey<BackgroundAssets, BackgroundArtwork> shared;
    // The lambda borrows assets by reference and is used only within this call.
    return shared.get(assets, sameAssets, [&] { return decodeArtwork(assets); });
}

} // namespace norix
