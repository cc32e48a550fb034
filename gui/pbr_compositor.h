#pragma once
// PBRCompositor: the editor's compositor. A MultipassCompositor with eight fixed lighting passes
// (see gui/pbr_passes.h) and, per worker of the pool, three tile-sized float scratch images:
// normals (RGB32F), the light accumulator (RGBA32F, rows aligned to 16 bytes) and curvature (L32F).
//
// Pass list, in run order (pass(i) with these indices):
//   0 PassComputeNormal        4 PassSpecularLight
//   1 PassAmbientOcclusion     5 PassSkyboxReflections
//   2 PassObliqueShadowLight   6 PassEmissiveContribution
//   3 PassDirectionalLight     7 PassClampAndConvertTo8bit
//
// Threads: construction, setters, prepareBuffers and lightTiles [UI thread], never while a frame
// is being lit; the passes run on the pool's workers.
#include "gui/multipass_compositor.h"
#include "gui/pbr_passes.h"

namespace norix {

class PBRCompositor : public MultipassCompositor {
public:
    // Builds the eight passes with their default lights. Raises OutOfMemoryError.
    explicit PBRCompositor(ThreadPool& pool);
    ~PBRCompositor() override;

    // Every pass's prepareBuffers, then each worker's three images sized to tileWidth x
    // tileHeight. Raises OutOfMemoryError; lightTiles then refuses (CompositorError) until a
    // later prepareBuffers succeeds.
    void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) override;

    // Each setter stores its argument unchanged (directions are not normalised).
    virtual void setObliqueLightColor(Vec3f colour);
    virtual void setDirectionalLightDirection(Vec3f direction);
    virtual void setDirectionalLightColor(Vec3f colour);
    virtual void setSpecularLightDirection(Vec3f direction);
    virtual void setSpecularLightColor(Vec3f colour);
    virtual void setSkyboxStrength(float amount);
    virtual void setOcclusionStrength(float strength);

    PassComputeNormal& normalPass() const;
    PassAmbientOcclusion& occlusionPass() const;
    PassObliqueShadowLight& obliquePass() const;
    PassDirectionalLight& directionalPass() const;
    PassSpecularLight& specularPass() const;
    PassSkyboxReflections& skyboxPass() const;
    PassEmissiveContribution& emissivePass() const;
    PassClampAndConvertTo8bit& convertPass() const;

protected:
    void completeBuffers(CompositorBuffers& buffers) override;
    // Zeroes the thread's accumulator over the tile, then runs every enabled pass. Tiles larger
    // than prepared are lit in prepared-size pieces.
    void lightTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

private:
    std::vector<ImageRGB32F> normals_;
    std::vector<ImageRGBA32F> accumulators_;
    std::vector<ImageL32F> curvatures_;
    int32_t tileWidth_ = 0, tileHeight_ = 0; // as last prepared successfully; 0 before
};

} // namespace norix
