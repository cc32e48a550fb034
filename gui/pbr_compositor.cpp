/*
 * Runs a fixed chain of eight lighting passes over image tiles, with per-worker float scratch
 * images for normals, light accumulation and curvature. The constructor appends the passes in
 * PassIndex order, and the typed accessors rely on that order. prepareBuffers sizes the scratch
 * images, completeBuffers hands them to the shared CompositorBuffers, and lightTile clears the
 * calling thread's accumulator before running the enabled passes. prepareBuffers must succeed
 * before completeBuffers, which throws otherwise.
 */
#include "gui/pbr_compositor.h"

#include "core/errors.h"

#include <cstring>

namespace norix {

namespace {

// These values must match the appendPass order in the constructor, or the static_casts in the
// accessors pick the wrong pass.
enum PassIndex { normal, occlusion, oblique, directional, specular, skybox, emissive, convert };

template <typename Pass>
std::unique_ptr<CompositorPass> makePass(int32_t workerCount)
{
    // With nothrow new, a failed allocation goes through raiseOutOfMemory rather than escaping as
    // std::bad_alloc.
    auto* pass = new (std::nothrow) Pass(workerCount);
    if (!pass)
        raiseOutOfMemory();
    return std::unique_ptr<CompositorPass>(pass);
}

template <typename P>
std::vector<OwnedImage<P>> perWorkerImages(int32_t workerCount)
{
    try {
        // Keeps at least one image, so a pool that reports 0 workers still gets one set of scratch
        // images.
        return std::vector<OwnedImage<P>>(size_t(std::max(workerCount, 1)));
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
    }
}

} // namespace

PBRCompositor::PBRCompositor(ThreadPool& pool)
    : MultipassCompositor(pool),
      normals_(perWorkerImages<ColorRGB32F>(pool.workerCount())),
      accumulators_(perWorkerImages<ColorRGBA32F>(pool.workerCount())),
      curvatures_(perWorkerImages<ColorL32F>(pool.workerCount()))
{
    // Appending in this order is what makes pass(normal) through pass(convert) hold the types the
    // accessors cast to.
    const int32_t workers = pool.workerCount();
    appendPass(makePass<PassComputeNormal>(workers));
    appendPass(makePass<PassAmbientOcclusion>(workers));
    appendPass(makePass<PassObliqueShadowLight>(workers));
    appendPass(makePass<PassDirectionalLight>(workers));
    appendPass(makePass<PassSpecularLight>(workers));
    appendPass(makePass<PassSkyboxReflections>(workers));
    appendPass(makePass<PassEmissiveContribution>(workers));
    appendPass(makePass<PassClampAndConvertTo8bit>(workers));
}

PBRCompositor::~PBRCompositor() = default;

void PBRCompositor::prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight)
{
    // Clearing first means that if the base call or a resize throws, completeBuffers refuses until
    // a later call succeeds.
    tileWidth_ = tileHeight_ = 0;
    MultipassCompositor::prepareBuffers(width, height, tileWidth, tileHeight);
    for (size_t t = 0; t < normals_.size(); ++t) {
        normals_[t].resize(tileWidth, tileHeight);
        accumulators_[t].resize(tileWidth, tileHeight, 0, 16);
        curvatures_[t].resize(tileWidth, tileHeight);
    }
    // Negative sizes are stored as 0, which completeBuffers rejects: a tileWidth of -4 leaves
    // tileWidth_ at 0 and completeBuffers throws.
    tileWidth_ = std::max(tileWidth, 0);
    tileHeight_ = std::max(tileHeight, 0);
}

void PBRCompositor::completeBuffers(CompositorBuffers& buffers)
{
    if (tileWidth_ <= 0 || tileHeight_ <= 0)
        throw CompositorError("Compositor buffers not prepared");
    buffers.normals = normals_;
    buffers.accumulators = accumulators_;
    buffers.curvatures = curvatures_;
}

void PBRCompositor::lightTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex)
{
    // threadIndex must be below the image count, which is max(workerCount, 1).
    ImageRGBA32F& acc = accumulators_[size_t(threadIndex)];
    // Splits a tile into prepared-size pieces: a tile spanning x from 0 to 100 with tileWidth_ 64
    // is lit as x 0..64, then 64..100.
    for (int32_t y = tile.minY; y < tile.maxY; y += tileHeight_) {
        for (int32_t x = tile.minX; x < tile.maxX; x += tileWidth_) {
            const IntRect piece{x, y, std::min(x + tileWidth_, tile.maxX), std::min(y + tileHeight_, tile.maxY)};
            // The accumulator is piece-local from row 0, so only the piece's rows and columns are
            // cleared, letting the passes add onto zero.
            for (int32_t j = 0; j < piece.height(); ++j)
                std::memset(acc.row(j), 0, size_t(piece.width()) * sizeof(ColorRGBA32F));
            runEnabledPasses(buffers, piece, threadIndex);
        }
    }
}

void PBRCompositor::setObliqueLightColor(Vec3f colour)
{
    // Each setter writes the pass field directly, so the new value applies from the next lit tile.
    obliquePass().colour = colour;
}

void PBRCompositor::setDirectionalLightDirection(Vec3f direction)
{
    directionalPass().direction = direction;
}

void PBRCompositor::setDirectionalLightColor(Vec3f colour)
{
    directionalPass().colour = colour;
}

void PBRCompositor::setSpecularLightDirection(Vec3f direction)
{
    specularPass().direction = direction;
}

void PBRCompositor::setSpecularLightColor(Vec3f colour)
{
    specularPass().colour = colour;
}

void PBRCompositor::setSkyboxStrength(float amount)
{
    skyboxPass().amount = amount;
}

void PBRCompositor::setOcclusionStrength(float strength)
{
    occlusionPass().strength = strength;
}

// The list is fixed by the constructor, so each index holds the pass of its type.
PassComputeNormal& PBRCompositor::normalPass() const
{
    return static_cast<PassComputeNormal&>(pass(normal));
}

PassAmbientOcclusion& PBRCompositor::occlusionPass() const
{
    return static_cast<PassAmbientOcclusion&>(pass(occlusion));
}

PassObliqueShadowLight& PBRCompositor::obliquePass() const
{
    return static_cast<PassObliqueShadowLight&>(pass(oblique));
}

PassDirectionalLight& PBRCompositor::directionalPass() const
{
    return static_cast<PassDirectionalLight&>(pass(directional));
}

PassSpecularLight& PBRCompositor::specularPass() const
{
    return static_cast<PassSpecularLight&>(pass(specular));
}

PassSkyboxReflections& PBRCompositor::skyboxPass() const
{
    return static_cast<PassSkyboxReflections&>(pass(skybox));
}

PassEmissiveContribution& PBRCompositor::emissivePass() const
{
    return static_cast<PassEmissiveContribution&>(pass(emissive));
}

PassClampAndConvertTo8bit& PBRCompositor::convertPass() const
{
    return static_cast<PassClampAndConvertTo8bit&>(pass(convert));
}

} // namespace norix
