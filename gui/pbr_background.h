#pragma once
// PBRBackgroundGUI: an editor root whose own element paints a pre-rendered background into the
// three material maps, and which gives the compositor its skybox.
//
// Assets (encoded bytes, borrowed: the embedded arrays live as long as the library):
//   diffuse   JPEG, RGB            r, g, b of the diffuse map
//   emissive  PNG, grey (+ alpha)  a of the diffuse map (the emission), same size as diffuse
//   material  JPEG, RGB            the material map (alpha 255)
//   depth     PNG, 16-bit grey     the depth map; an 8-bit image gives 257 * mean(r, g, b)
//   skybox    JPEG, RGB            handed to every PassSkyboxReflections of the compositor
//
// The four map assets are decoded at the first draw and kept, in one copy for every editor of the
// process made over the same assets (gui/background_artwork.h); they are resampled (diffuse and
// depth Lanczos-3, material with the resizer's default filter) once per element size; every other
// draw is a row copy. An asset that is missing or fails to decode, or
// an emissive image whose size differs from the diffuse one, is logged and replaced by a plain
// placeholder: diffuse (128, 128, 128, 0), no emission, material (128, 255, 128, 255), depth 15000.
//
// Threads: construction [UI thread]; drawPBRLayer [pool worker] during a frame, bands of it on
// several workers once prepareBandedDraw [UI thread] has decoded and resampled.
#include "gui/gui_graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace norix {

struct BackgroundAssets {
    std::span<const uint8_t> diffuse, emissive, material, depth, skybox;
};

struct BackgroundArtwork;

class PBRBackgroundGUI : public GUIGraphics {
public:
    // Draws on the PBR layer and is animated (ElementFlags 6).
    PBRBackgroundGUI(const SizeRules& sizeRules, const BackgroundAssets& assets, const EditorRootServices& services);

    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    bool prepareBandedDraw(DrawLayer layer) override;

    // How often this editor took the decoded assets (decoding them unless another editor held
    // them) and resampled them (for tests and benchmarks).
    int32_t decodeCount() const { return decodeCount_; }
    // The decoded maps this editor holds; null before its first draw.
    const std::shared_ptr<const BackgroundArtwork>& decodedArtwork() const { return artwork_; }
    int32_t resampleCount() const { return resampleCount_; }
    const OwnedImage<ColorRGBA8>& backgroundDiffuse() const { return backgroundDiffuse_; }
    const OwnedImage<ColorL16>& backgroundDepth() const { return backgroundDepth_; }
    const OwnedImage<ColorRGBA8>& backgroundMaterial() const { return backgroundMaterial_; }

private:
    void assignSkybox();
    bool ensureResampled();
    void resampleTo(int32_t width, int32_t height);

    BackgroundAssets assets_;
    std::shared_ptr<const BackgroundArtwork> artwork_;
    OwnedImage<ColorRGBA8> backgroundDiffuse_, backgroundMaterial_;
    OwnedImage<ColorL16> backgroundDepth_;
    int32_t decodeCount_ = 0, resampleCount_ = 0;
};

// The depth asset as 16-bit depth: a 16-bit PNG as it is, anything else from its grey level.
// Empty when it doesn't decode.
OwnedImage<ColorL16> loadDepthImage(std::span<const uint8_t> bytes);

} // namespace norix
