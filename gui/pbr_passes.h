#pragma once
// The eight lighting passes of PBRCompositor, in run order. For every pixel of a tile they derive
// a surface normal and a curvature value from the depth map, add ambient, oblique, directional,
// specular, reflected and emitted light to the thread's accumulator, and convert it to opaque
// RGBA8. Map conventions: diffuse r, g, b = surface colour Cd (every light term is multiplied by
// it), diffuse a = emission (levels 1 and up hold colour weighted by it); material r = specular
// exponent index and reflection blur, g = reflection strength, b = specular factor; depth =
// height, larger is nearer.
//
// Passes 3 to 5 read the normals, 4 and 5 the curvature that pass 0 wrote for the same tile on
// the same thread; passes 1 to 6 add to the accumulator that the tile worker zeroed.
//
// Each pass computes a pixel by the same instruction sequence wherever it lies in a tile (vector
// lanes past a tile's edge are computed and dropped, never done another way), so the output is
// the same for any tile split and worker count. Map reads beyond the image edges take the edge
// pixel, as the depth map's border would.
//
// Threads: fields and setters [UI thread, between frames]; processTile [worker thread], touching
// only its own thread's slots. Scratch storage is sized by prepareBuffers only: lighting
// allocates nothing.
#include "gui/compositor.h"
#include "gui/pbr_kernels.h"
#include "gui/vec3f.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace norix {

// Defines Pass::processTile: the pass's tileBody as built for the baseline (SSE2) or, where the
// processor has AVX2 and FMA, the same body built for those (VEX encoding; the compiler may fuse
// a multiply and an add), whose row loops may take eight-float steps (tileBody<true>). The two
// builds may differ in the last bits; within one build every value is still computed by one
// instruction sequence, so tile splits and worker counts agree.
#define NORIX_PBR_PROCESS_TILE(Pass)                                                                      \
    [[gnu::target("avx2,fma")]] void Pass::processTileAvx2(const CompositorBuffers& b, const IntRect& r, int t) \
    {                                                                                                     \
        tileBody<true>(b, r, t);                                                                          \
    }                                                                                                     \
    void Pass::processTile(const CompositorBuffers& b, const IntRect& r, int t)                           \
    {                                                                                                     \
        if (pbr::avx2Enabled())                                                                           \
            processTileAvx2(b, r, t);                                                                     \
        else                                                                                              \
            tileBody<false>(b, r, t);                                                                     \
    }

// Per-thread scratch of a pass, one block per worker, sized by prepareBuffers.
template <typename T>
class PerThreadScratch {
public:
    explicit PerThreadScratch(int32_t workerCount) : blocks_(size_t(std::max(workerCount, 1))) {}
    // Every block holds count values afterwards (0 frees them). Raises OutOfMemoryError, and the
    // scratch is then empty.
    void resize(size_t count)
    {
        try {
            for (auto& block : blocks_) {
                block.resize(count);
                block.shrink_to_fit();
            }
            count_ = count;
        } catch (const std::bad_alloc&) {
            for (auto& block : blocks_)
                std::vector<T>().swap(block);
            count_ = 0;
            raiseOutOfMemory();
        }
    }
    // [worker thread] The block of threadIndex, after checking it holds `needed` values: a tile
    // larger than prepared, or a failed preparation, is an error, never a write past a block.
    T* block(int threadIndex, size_t needed)
    {
        if (needed > count_ || size_t(threadIndex) >= blocks_.size())
            throw CompositorError("Lighting pass buffers not prepared for this tile");
        return blocks_[size_t(threadIndex)].data();
    }
    size_t size() const { return count_; }

private:
    std::vector<std::vector<T>> blocks_;
    size_t count_ = 0;
};

// Bilinear samples of mipmap levels 1 to `levels` at every pixel centre of a tile (level
// min(L, last) for L = 1 ..). The mix is linear, so it is taken horizontally first: per tile, every
// source row a level's vertical taps reach is mixed at each of the tile's columns (times the
// level's scale) into a row of values; per pixel row, a level's sample is then the mix of two such
// rows by the row's vertical weight, the same for the whole row. Rows run on to whole groups of
// four pixels, the extra values repeating the tile's last column. Per-thread scratch of a pass.
template <typename Value>
class LevelRows {
public:
    static constexpr int maxLevels = 8;
    LevelRows(int32_t workerCount, int levels)
        : levels_(std::clamp(levels, 0, maxLevels)), taps_(workerCount), rows_(workerCount)
    {
    }

    // [UI thread] Raises OutOfMemoryError.
    void prepare(int32_t tileWidth, int32_t tileHeight)
    {
        tileHeight_ = std::max(tileHeight, 0);
        taps_.resize(groupWidth(size_t(std::max(tileWidth, 0))));
        rows_.resize(size_t(levels_) * size_t(tileHeight_ + 2) * groupWidth(size_t(std::max(tileWidth, 0))));
    }

    // One tile's mixed rows on one thread.
    struct Tile {
        const Value* rows;         // level L - 1 from rows + base[L - 1], source row r at (r - first) x stride
        size_t stride;
        size_t base[maxLevels];
        int32_t first[maxLevels];  // the first source row of each level
        int level[maxLevels];      // the mipmap level sampled for each L
    };

    // [worker thread] Mixes the source rows of tile's pixels on thread t, each value times
    // scales[L - 1]. Raises CompositorError for a tile larger than prepared.
    template <bool wide, typename P>
    [[gnu::always_inline]] Tile begin(const Mipmap<P>& map, const IntRect& tile, int t, const float* scales)
    {
        const int32_t tw = tile.width();
        const size_t stride = groupWidth(size_t(tw));
        if (tile.height() > tileHeight_)
            throw CompositorError("Lighting pass buffers not prepared for this tile");
        pbr::Tap* taps = taps_.block(t, stride);
        Value* rows = rows_.block(t, size_t(levels_) * size_t(tileHeight_ + 2) * stride);
        Tile state{rows, stride, {}, {}, {}};
        const int last = int(map.levelCount()) - 1;
        size_t base = 0;
        for (int l = 0; l < levels_; ++l) {
            const int m = std::min(l + 1, last);
            const OwnedImage<P>& level = map.level(size_t(m));
            const int32_t first = pbr::levelTap(tile.minY, m, level.height()).i0;
            const int32_t end = pbr::levelTap(tile.maxY - 1, m, level.height()).i1 + 1;
            state.level[l] = m;
            state.first[l] = first;
            state.base[l] = base;
            for (size_t i = 0; i < stride; ++i)
                taps[i] = pbr::levelTap(tile.minX + std::min(int32_t(i), tw - 1), m, level.width());
            for (int32_t r = first; r < end; ++r)
                pbr::horizontalSamples<wide>(level.row(r), taps, stride, scales[l], rows + base + size_t(r - first) * stride);
            base += size_t(end - first) * stride;
        }
        return state;
    }

    // The two mixed rows of level L - 1 that pixel row y lies between, and its vertical weight.
    struct RowPair {
        const Value* upper;
        const Value* lower;
        float weight;
    };
    template <typename P>
    [[gnu::always_inline]] static RowPair rowPair(const Mipmap<P>& map, const Tile& state, int l, int32_t y)
    {
        const int m = state.level[l];
        const pbr::Tap ty = pbr::levelTap(y, m, map.level(size_t(m)).height());
        const Value* rows = state.rows + state.base[l];
        return {rows + size_t(ty.i0 - state.first[l]) * state.stride, rows + size_t(ty.i1 - state.first[l]) * state.stride,
                ty.f};
    }

private:
    static size_t groupWidth(size_t width) { return (width + 3) & ~size_t(3); }

    int levels_;
    int32_t tileHeight_ = 0;
    PerThreadScratch<pbr::Tap> taps_;
    PerThreadScratch<Value> rows_;
};

// 0. Unit surface normal and curvature from the 3 x 3 depth neighbourhood.
class PassComputeNormal final : public CompositorPass {
public:
    explicit PassComputeNormal(int32_t workerCount) : CompositorPass(workerCount), window_(workerCount) {}
    void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) override;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);

    PerThreadScratch<float> window_; // the tile's depth with a margin, as floats
};

// 1. Ambient light scaled by occlusion: how far the pixel lies below the depth levels 1 to 4.
class PassAmbientOcclusion final : public CompositorPass {
public:
    explicit PassAmbientOcclusion(int32_t workerCount) : CompositorPass(workerCount), rows_(workerCount, 4) {}
    void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) override;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

    float strength = 0.08125f;

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);

    LevelRows<float> rows_; // depth levels 1 to 4
};

// 2. Light from the two upper diagonals, shadowed by higher depth up to ten pixels away.
class PassObliqueShadowLight final : public CompositorPass {
public:
    explicit PassObliqueShadowLight(int32_t workerCount) : CompositorPass(workerCount), window_(workerCount) {}
    void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) override;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

    Vec3f colour{0.325f, 0.325f, 0.325f};

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);

    PerThreadScratch<float> window_;
};

// (0, 10, 1) / sqrt(101), the default direction of the directional and specular lights.
inline constexpr Vec3f defaultLightDirection{0.0f, 0.995037f, 0.0995037f};

// 3. Wrapped diffuse light from one direction; material r widens the wrap.
class PassDirectionalLight final : public CompositorPass {
public:
    using CompositorPass::CompositorPass;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

    Vec3f direction = defaultLightDirection;
    Vec3f colour{0.481f, 0.481f, 0.481f};

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
};

// 4. Blinn-Phong highlight; the exponent comes from material r and softens with curvature.
class PassSpecularLight final : public CompositorPass {
public:
    explicit PassSpecularLight(int32_t workerCount);
    // Three rows of width float values per worker (rounded up to whole groups of four; freed for
    // width 0). Raises OutOfMemoryError rather than leaving a row short.
    void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) override;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

    Vec3f direction = defaultLightDirection;
    Vec3f colour{0.26f, 0.26f, 0.26f};
    float exponentTable[256]; // exp(5.5 (1 - i / 255)) * 0.8 * 2.8

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);

    PerThreadScratch<float> rows_; // per worker: ln c, exponent, weight; each rowLength_ floats
    size_t rowLength_ = 0;
};

// 5. Reflection of the skybox along the mirrored view ray, blurred by material r and curvature.
class PassSkyboxReflections final : public CompositorPass {
public:
    explicit PassSkyboxReflections(int32_t workerCount);
    ~PassSkyboxReflections() override;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

    // [UI thread, no frame being lit] Takes the image (its pixels move into the pass) and builds
    // the skybox mipmap from it: box levels 1 and 2, cubic from 3 on, at most 12 levels below
    // level 0. An image without pixels leaves no skybox. Raises OutOfMemoryError (then no skybox).
    virtual void assignSkybox(OwnedImage<ColorRGBA8>&& image);
    const Mipmap<ColorRGBA8>* skybox() const { return skybox_.get(); }

    float amount = 0.52f;

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);

    std::unique_ptr<Mipmap<ColorRGBA8>> skybox_;
};

// 6. Emitted light: diffuse levels 1 to 5 (colour weighted by emission), blurred and summed.
class PassEmissiveContribution final : public CompositorPass {
public:
    explicit PassEmissiveContribution(int32_t workerCount) : CompositorPass(workerCount), rows_(workerCount, 5) {}
    void prepareBuffers(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) override;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);

    LevelRows<ColorRGBA32F> rows_; // diffuse levels 1 to 5
};

// 7. The accumulator to opaque 8-bit pixels: trunc(value * 255.99) saturated to 0..255, NaN 0.
class PassClampAndConvertTo8bit final : public CompositorPass {
public:
    using CompositorPass::CompositorPass;
    void processTile(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex) override;

private:
    template <bool wide>
    void tileBody(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
    void processTileAvx2(const CompositorBuffers& buffers, const IntRect& tile, int threadIndex);
};

} // namespace norix
