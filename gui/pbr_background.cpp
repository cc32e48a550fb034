/*
 * Builds the PBR background. loadDepthImage turns the depth asset into 16-bit depth, and the
 * constructor hands a decoded skybox to each skybox pass. Drawing goes through ensureResampled,
 * which fetches the shared decoded artwork once and resamples it whenever the element's size
 * changes. drawPBRLayer then only copies the pixels inside each dirty rectangle into the three
 * maps, and prepareBandedDraw runs the same preparation ahead of time, turning a failure into
 * false.
 */
#include "gui/pbr_background.h"

#include "core/error_log.h"
#include "graphics/image_decoding.h"
#include "graphics/png_decoder.h"
#include "graphics/resizer.h"
#include "gui/background_artwork.h"
#include "gui/multipass_compositor.h"
#include "gui/pbr_passes.h"

#include <utility>
#include <limits>

namespace norix {

namespace {

constexpr ColorRGBA8 plainDiffuse{128, 128, 128, 0};
constexpr ColorRGBA8 plainMaterial{128, 255, 128, 255};
constexpr ColorL16 plainDepth{15000};

int64_t byteCount(std::span<const uint8_t> bytes)
{
    return int64_t(bytes.size());
}

// Resamples the decoded image into target, or fills target with the placeholder when there is
// nothing decoded or the resample fails.
template <typename P>
void resampleOrFill(ImageResizer& resizer, const OwnedImage<P>& decoded, OwnedImage<P>& target, ResizeFilter filter,
                    P placeholder, const char* failure)
{
    // An empty decoded image falls through to the placeholder without a log entry; only a failed
    // resize of a real image is logged.
    if (!decoded.empty() && resizer.resize(decoded.view(), target.view(), filter))
        return;
    if (!decoded.empty())
        logError(failure);
    fillView(target.view(), placeholder);
}

} // namespace

OwnedImage<ColorL16> loadDepthImage(std::span<const uint8_t> bytes)
{
    OwnedImage<ColorL16> depth;
    // Lengths beyond int32_t are refused before the int32_t length parameters below would receive
    // a truncated value.
    if (bytes.size() > size_t(std::numeric_limits<int32_t>::max()))
        return depth;
    PngHeader header;
    // A 16-bit PNG takes only this path: if its decode fails, the empty image is returned without
    // trying the 8-bit route.
    if (readPngHeader(bytes.data(), int32_t(bytes.size()), header) && header.sixteenBit) {
        int32_t w = 0, h = 0, stored = 0;
        if (uint16_t* block = decodePng16(bytes.data(), int32_t(bytes.size()), w, h, stored, 1))
            depth.adopt(block, w, h);
        return depth;
    }
    const OwnedImage<ColorRGBA8> rgba = decodeImageToRGBA8(bytes.data(), byteCount(bytes));
    if (rgba.empty())
        return depth;
    depth.resize(rgba.width(), rgba.height());
    for (int32_t y = 0; y < rgba.height(); ++y)
        for (int32_t x = 0; x < rgba.width(); ++x) {
            const ColorRGBA8 c = rgba.at(x, y);
            // The factor 257 spreads 0..255 over 0..65535: white (255, 255, 255) gives 257 * 765 /
            // 3 = 65535, and (0, 0, 3) gives 257.
            depth.at(x, y).l = uint16_t(257 * (c.r + c.g + c.b) / 3);
        }
    return depth;
}

PBRBackgroundGUI::PBRBackgroundGUI(const SizeRules& sizeRules, const BackgroundAssets& assets,
                                   const EditorRootServices& services)
    : GUIGraphics(sizeRules, ElementFlags::pbrLayer | ElementFlags::animated, services), assets_(assets)
{
    assignSkybox();
}

void PBRBackgroundGUI::assignSkybox()
{
    // Without a MultipassCompositor there are no passes to reach, so the skybox is never decoded.
    auto* multipass = dynamic_cast<MultipassCompositor*>(&compositor());
    if (!multipass)
        return;
    for (size_t i = 0; i < multipass->passCount(); ++i) {
        auto* skyboxPass = dynamic_cast<PassSkyboxReflections*>(&multipass->pass(i));
        if (!skyboxPass)
            continue;
        // Decoded anew for every skybox pass, since each pass receives its image by move.
        OwnedImage<ColorRGBA8> sky = decodeImageToRGBA8(assets_.skybox.data(), byteCount(assets_.skybox));
        if (sky.empty())
            logError("the skybox image did not decode: reflections stay dark");
        else
            skyboxPass->assignSkybox(std::move(sky));
    }
}

void PBRBackgroundGUI::resampleTo(int32_t width, int32_t height)
{
    ++resampleCount_;
    // All three targets take the new size before any resample, so a placeholder fills a whole
    // image.
    backgroundDepth_.resize(width, height);
    backgroundMaterial_.resize(width, height);
    backgroundDiffuse_.resize(width, height);
    ImageResizer resizer; // its scratch is only needed now
    resampleOrFill(resizer, artwork_->diffuse, backgroundDiffuse_, ResizeFilter::lanczos3, plainDiffuse,
                   "the background diffuse image could not be resampled");
    resampleOrFill(resizer, artwork_->material, backgroundMaterial_, ResizeFilter::defaultRule, plainMaterial,
                   "the background material image could not be resampled");
    resampleOrFill(resizer, artwork_->depth, backgroundDepth_, ResizeFilter::lanczos3, plainDepth,
                   "the background depth image could not be resampled");
}

bool PBRBackgroundGUI::ensureResampled()
{
    const IntRect p = position();
    const int32_t w = p.width(), h = p.height();
    if (w <= 0 || h <= 0)
        return false;
    // Only the diffuse size is compared; resampleTo resizes all three together, so it stands for
    // the rest.
    if (backgroundDiffuse_.width() != w || backgroundDiffuse_.height() != h) {
        if (!artwork_) {
            ++decodeCount_;
            artwork_ = shareBackgroundArtwork(assets_);
        }
        backgroundDiffuse_.release(); // a failure below leaves a size that asks again next time
        resampleTo(w, h);
    }
    return true;
}

bool PBRBackgroundGUI::prepareBandedDraw(DrawLayer layer)
{
    // An exception here (no memory for a resample) lets the one-piece draw meet it and log it.
    try {
        // Layers other than the PBR one get false without any preparation.
        return layer == DrawLayer::pbr && ensureResampled();
    } catch (...) {
        return false;
    }
}

void PBRBackgroundGUI::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                                    const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    if (!ensureResampled())
        return;
    const IntRect inside{0, 0, position().width(), position().height()};
    for (const IntRect& dirty : dirtyRects) {
        // Clipping to the element's size keeps every copy inside the resampled images, which
        // ensureResampled has just given that size.
        const IntRect r = dirty.intersected(inside);
        copyPixels(std::as_const(backgroundDiffuse_).view(), diffuseMap, r);
        copyPixels(std::as_const(backgroundDepth_).view(), depthMap, r);
        copyPixels(std::as_const(backgroundMaterial_).view(), materialMap, r);
    }
}

} // namespace norix
