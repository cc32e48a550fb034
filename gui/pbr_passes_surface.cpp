// Passes 0 to 2: normals and curvature, ambient occlusion, oblique light. They read depth
// neighbourhoods, so each first copies the tile's depth (with the margin it reads) into a float
// window with clamped coordinates; the vector loops then run over whole groups of four.
#include "gui/pbr_passes.h"
#include "gui/pbr_kernels_avx2.h"
#include "gui/pbr_tile_images.h"

namespace norix {

using namespace pbr;

namespace {

constexpr float depthToHeight = 0.00021482276f;
constexpr float edgeWeight = 0.03660695f;   // corners of the smoothing kernel
constexpr float centreWeight = 0.11811553f; // edge middles
constexpr float normalZ = 0.38265884f;

// A tile's row of the accumulator and of the diffuse level 0.
struct LitRow {
    ColorRGBA32F* acc;
    const ColorRGBA8* diffuse; // at the tile's first column
};

LitRow litRow(const CompositorBuffers& b, ImageRGBA32F& acc, const IntRect& tile, int32_t j)
{
    return {acc.row(j), b.diffuse->level(0).row(tile.minY + j) + tile.minX};
}

// Pixels of a row whose light amounts are gathered before they are added (a multiple of four).
constexpr int32_t lightChunk = 64;

} // namespace

// --- 0. Normals and curvature ---------------------------------------------------------------

// Window margins: one pixel around, seven more columns so the last group of eight stays inside.
constexpr int normalLeft = 1, normalRight = 8, normalTop = 1, normalBottom = 1;

// The AVX2 build's normals and curvature of a row of count pixels from its three window rows,
// eight at a time, each lane by the steps of the four-lane loop below.
[[gnu::target("avx2,fma")]] static void normalRowAvx2(const float* r0, const float* r1, const float* r2,
                                                      ColorRGB32F* normalRow, ColorL32F* curvatureRow, int32_t count)
{
    const __m256 wEdge = _mm256_set1_ps(edgeWeight), wCentre = _mm256_set1_ps(centreWeight), two = _mm256_set1_ps(2.0f);
    const __m256 z = _mm256_set1_ps(normalZ), toHeight = _mm256_set1_ps(depthToHeight);
    const __m256 toCurvature = _mm256_set1_ps(1.0f / 256.0f);
    for (int32_t i = 0; i < count; i += 8) {
        const __m256 l0 = _mm256_loadu_ps(r0 + i), c0 = _mm256_loadu_ps(r0 + i + 1), e0 = _mm256_loadu_ps(r0 + i + 2);
        const __m256 l1 = _mm256_loadu_ps(r1 + i), c1 = _mm256_loadu_ps(r1 + i + 1), e1 = _mm256_loadu_ps(r1 + i + 2);
        const __m256 l2 = _mm256_loadu_ps(r2 + i), c2 = _mm256_loadu_ps(r2 + i + 1), e2 = _mm256_loadu_ps(r2 + i + 2);
        const __m256 sumX = _mm256_add_ps(_mm256_mul_ps(wEdge, _mm256_add_ps(_mm256_sub_ps(e0, l0), _mm256_sub_ps(e2, l2))),
                                          _mm256_mul_ps(wCentre, _mm256_sub_ps(e1, l1)));
        const __m256 sumY = _mm256_add_ps(_mm256_mul_ps(wEdge, _mm256_add_ps(_mm256_sub_ps(l2, l0), _mm256_sub_ps(e2, e0))),
                                          _mm256_mul_ps(wCentre, _mm256_sub_ps(c2, c0)));
        const __m256 gx = _mm256_mul_ps(sumX, toHeight), gy = _mm256_mul_ps(sumY, toHeight);
        const __m256 length2 =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(gx, gx), _mm256_mul_ps(gy, gy)), _mm256_mul_ps(z, z));
        const __m256 inv = rsqrtRefined8(length2);
        const __m256 ddx = _mm256_add_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(l0, e0), _mm256_mul_ps(two, c0)),
                                                       _mm256_sub_ps(_mm256_add_ps(l1, e1), _mm256_mul_ps(two, c1))),
                                         _mm256_sub_ps(_mm256_add_ps(l2, e2), _mm256_mul_ps(two, c2)));
        const __m256 ddy = _mm256_add_ps(_mm256_add_ps(_mm256_sub_ps(_mm256_add_ps(l0, l2), _mm256_mul_ps(two, l1)),
                                                       _mm256_sub_ps(_mm256_add_ps(c0, c2), _mm256_mul_ps(two, c1))),
                                         _mm256_sub_ps(_mm256_add_ps(e0, e2), _mm256_mul_ps(two, e1)));
        const __m256 cx = _mm256_mul_ps(ddx, toCurvature), cy = _mm256_mul_ps(ddy, toCurvature);
        const __m256 nx = _mm256_mul_ps(_mm256_sub_ps(_mm256_setzero_ps(), gx), inv), ny = _mm256_mul_ps(gy, inv);
        const __m256 nz = _mm256_mul_ps(z, inv), k = _mm256_add_ps(_mm256_mul_ps(cx, cx), _mm256_mul_ps(cy, cy));
        ColorRGB32F normals[8];
        alignas(32) float curvatures[8];
        const bool whole = count - i >= 8;
        ColorRGB32F* normalOut = whole ? normalRow + i : normals;
        storeXYZ(normalOut, _mm256_castps256_ps128(nx), _mm256_castps256_ps128(ny), _mm256_castps256_ps128(nz));
        storeXYZ(normalOut + 4, _mm256_extractf128_ps(nx, 1), _mm256_extractf128_ps(ny, 1), _mm256_extractf128_ps(nz, 1));
        if (whole) {
            _mm256_storeu_ps(&curvatureRow[i].l, k);
            continue;
        }
        _mm256_store_ps(curvatures, k);
        for (int lane = 0; lane < count - i; ++lane) {
            normalRow[i + lane] = normals[lane];
            curvatureRow[i + lane].l = curvatures[lane];
        }
    }
}

void PassComputeNormal::prepareBuffers(int32_t, int32_t, int32_t tileWidth, int32_t tileHeight)
{
    window_.resize(size_t(std::max(tileWidth, 0) + normalLeft + normalRight) *
                   size_t(std::max(tileHeight, 0) + normalTop + normalBottom));
}

template <bool wide>
[[gnu::always_inline]] inline void PassComputeNormal::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    const size_t pitch = size_t(tw) + normalLeft + normalRight;
    float* window = window_.block(t, pitch * size_t(th + normalTop + normalBottom));
    ImageRGB32F& normals = tileImage(b.normals, tile, t);
    ImageL32F& curvatures = tileImage(b.curvatures, tile, t);
    fillDepthWindow(b.depth->level(0), tile, normalLeft, normalRight, normalTop, normalBottom, window, pitch);

    const __m128 wEdge = splat(edgeWeight), wCentre = splat(centreWeight), two = splat(2.0f);
    for (int32_t j = 0; j < th; ++j) {
        const float* r0 = window + size_t(j) * pitch;
        const float* r1 = r0 + pitch;
        const float* r2 = r1 + pitch;
        ColorRGB32F* normalRow = normals.row(j);
        ColorL32F* curvatureRow = curvatures.row(j);
        if constexpr (wide) {
            normalRowAvx2(r0, r1, r2, normalRow, curvatureRow, tw);
            continue;
        }
        for (int32_t i = 0; i < tw; i += 4) {
            const __m128 l0 = _mm_loadu_ps(r0 + i), c0 = _mm_loadu_ps(r0 + i + 1), e0 = _mm_loadu_ps(r0 + i + 2);
            const __m128 l1 = _mm_loadu_ps(r1 + i), c1 = _mm_loadu_ps(r1 + i + 1), e1 = _mm_loadu_ps(r1 + i + 2);
            const __m128 l2 = _mm_loadu_ps(r2 + i), c2 = _mm_loadu_ps(r2 + i + 1), e2 = _mm_loadu_ps(r2 + i + 2);
            // Gradients of the scaled heights (left/right l, e; rows 0 above, 2 below).
            const __m128 sumX = _mm_add_ps(_mm_mul_ps(wEdge, _mm_add_ps(_mm_sub_ps(e0, l0), _mm_sub_ps(e2, l2))),
                                           _mm_mul_ps(wCentre, _mm_sub_ps(e1, l1)));
            const __m128 sumY = _mm_add_ps(_mm_mul_ps(wEdge, _mm_add_ps(_mm_sub_ps(l2, l0), _mm_sub_ps(e2, e0))),
                                           _mm_mul_ps(wCentre, _mm_sub_ps(c2, c0)));
            const __m128 gx = _mm_mul_ps(sumX, splat(depthToHeight));
            const __m128 gy = _mm_mul_ps(sumY, splat(depthToHeight));
            const __m128 z = splat(normalZ);
            const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy)), _mm_mul_ps(z, z));
            const __m128 inv = rsqrtRefined(length2);
            // Second differences of the raw depth across and down the neighbourhood.
            const __m128 ddx = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_add_ps(l0, e0), _mm_mul_ps(two, c0)),
                                                     _mm_sub_ps(_mm_add_ps(l1, e1), _mm_mul_ps(two, c1))),
                                          _mm_sub_ps(_mm_add_ps(l2, e2), _mm_mul_ps(two, c2)));
            const __m128 ddy = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_add_ps(l0, l2), _mm_mul_ps(two, l1)),
                                                     _mm_sub_ps(_mm_add_ps(c0, c2), _mm_mul_ps(two, c1))),
                                          _mm_sub_ps(_mm_add_ps(e0, e2), _mm_mul_ps(two, e1)));
            const __m128 cx = _mm_mul_ps(ddx, splat(1.0f / 256.0f)), cy = _mm_mul_ps(ddy, splat(1.0f / 256.0f));

            const __m128 nx = _mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), gx), inv), ny = _mm_mul_ps(gy, inv);
            const __m128 nz = _mm_mul_ps(z, inv), k = _mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy));
            if (tw - i >= 4) {
                storeXYZ(normalRow + i, nx, ny, nz);
                _mm_storeu_ps(&curvatureRow[i].l, k);
                continue;
            }
            ColorRGB32F lastNormals[4];
            alignas(16) float lastCurvatures[4];
            storeXYZ(lastNormals, nx, ny, nz);
            _mm_store_ps(lastCurvatures, k);
            for (int lane = 0; lane < tw - i; ++lane) {
                normalRow[i + lane] = lastNormals[lane];
                curvatureRow[i + lane].l = lastCurvatures[lane];
            }
        }
    }
}

// --- 1. Ambient occlusion ---------------------------------------------------------------------

// Bilinear samples of depth levels 1 to 4 at the pixel's centre. Each level's sample is taken
// vertically first into a row of columns the tile shares, then horizontally per pixel.
constexpr int occlusionLevels = 4;

void PassAmbientOcclusion::prepareBuffers(int32_t, int32_t, int32_t tileWidth, int32_t tileHeight)
{
    rows_.prepare(tileWidth, tileHeight);
}

// Four depth values of a row as floats; a group past the tile's edge repeats its last pixel.
inline __m128 centreDepths(const ColorL16* row, int lanes)
{
    ColorL16 padded[4];
    if (lanes < 4) {
        for (int lane = 0; lane < 4; ++lane)
            padded[lane] = row[std::min(lane, lanes - 1)];
        row = padded;
    }
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, _mm_setzero_si128()));
}

template <bool wide>
[[gnu::always_inline]] inline void PassAmbientOcclusion::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    const Mipmap<ColorL16>& depth = *b.depth;
    // o = D / 23040 + 1 - S / (4 x 23040): the rows carry the second factor.
    constexpr float sampleScale = 1.0f / (4.0f * 23040.0f);
    const float scales[occlusionLevels] = {sampleScale, sampleScale, sampleScale, sampleScale};
    const auto state = rows_.begin<wide>(depth, tile, t, scales);
    const __m128 factor = splat(strength * (1.0f / 255.0f));
    const __m128 zero = _mm_setzero_ps(), one = splat(1.0f);
    for (int32_t j = 0; j < th; ++j) {
        const int32_t y = tile.minY + j;
        LevelRows<float>::RowPair pairs[occlusionLevels];
        for (int level = 0; level < occlusionLevels; ++level)
            pairs[level] = rows_.rowPair(depth, state, level, y);
        const ColorL16* centre = depth.level(0).row(y) + tile.minX;
        const LitRow row = litRow(b, acc, tile, j);
        alignas(16) float o[lightChunk];
        for (int32_t start = 0; start < tw; start += lightChunk) {
            const int32_t end = std::min(tw, start + lightChunk);
            for (int32_t i = start; i < end; i += 4) {
                const int lanes = std::min(4, tw - i);
                __m128 sums[2] = {_mm_add_ps(_mm_mul_ps(centreDepths(centre + i, lanes), splat(1.0f / 23040.0f)), one),
                                  zero};
#pragma GCC unroll 4
                for (int level = 0; level < occlusionLevels; ++level) {
                    const __m128 a = _mm_loadu_ps(pairs[level].upper + i), c = _mm_loadu_ps(pairs[level].lower + i);
                    sums[level & 1] = _mm_sub_ps(sums[level & 1],
                                                 _mm_add_ps(a, _mm_mul_ps(splat(pairs[level].weight), _mm_sub_ps(c, a))));
                }
                _mm_store_ps(o + (i - start), _mm_min_ps(_mm_max_ps(_mm_add_ps(sums[0], sums[1]), zero), one));
            }
            addLightRow<wide>(row.acc + start, row.diffuse + start, factor, o, end - start);
        }
    }
}

// --- 2. Oblique shadow light ------------------------------------------------------------------

// Samples up to ten pixels up-right (A) and up-left (B); rows above the image and columns beyond
// it take the edge. Margins: ten each way, plus seven columns for the last group of eight.
constexpr int obliqueSteps = 10;
constexpr int obliqueLeft = obliqueSteps, obliqueRight = obliqueSteps + 7, obliqueTop = obliqueSteps;
constexpr float obliqueWeights[obliqueSteps] = {0.78f,       0.6084f,    0.474552f,  0.37015057f, 0.28871745f,
                                                0.2251996f,  0.1756557f, 0.13701144f, 0.10686892f, 0.08335776f};
constexpr float obliqueNormaliser = 0.18100029f; // 1 / (1.7 x the sum of the weights)

// The light amounts of the pixels start .. end - 1 of a window row (centreRow at the row's first
// pixel), four at a time, into amounts from its start (whole groups: up to three values past end).
[[gnu::always_inline]] static inline void obliqueAmounts(const float* centreRow, size_t pitch, int32_t start,
                                                         int32_t end, float* amounts)
{
    const __m128 zero = _mm_setzero_ps(), one = splat(1.0f);
    for (int32_t i = start; i < end; i += 4) {
        const __m128 centre = _mm_loadu_ps(centreRow + i);
        // Four partial sums keep the additions out of one long dependency chain.
        __m128 sums[4] = {zero, zero, zero, zero};
#pragma GCC unroll 10
        for (int k = 0; k < obliqueSteps; ++k) {
            const float* sampleRow = centreRow - size_t(k + 1) * pitch + i;
            const __m128 base = _mm_add_ps(centre, splat(float(k + 1) / 15360.0f + 1.0f));
            const __m128 litA = _mm_min_ps(_mm_max_ps(_mm_sub_ps(base, _mm_loadu_ps(sampleRow + 1 + k)), zero), one);
            const __m128 litB = _mm_min_ps(_mm_max_ps(_mm_sub_ps(base, _mm_loadu_ps(sampleRow - 1 - k)), zero), one);
            sums[(k & 1) * 2] = _mm_add_ps(sums[(k & 1) * 2], _mm_mul_ps(litA, splat(obliqueWeights[k])));
            sums[(k & 1) * 2 + 1] = _mm_add_ps(sums[(k & 1) * 2 + 1], _mm_mul_ps(litB, splat(0.7f * obliqueWeights[k])));
        }
        _mm_storeu_ps(amounts + (i - start), _mm_add_ps(_mm_add_ps(sums[0], sums[2]), _mm_add_ps(sums[1], sums[3])));
    }
}

// obliqueAmounts in the AVX2 build, eight at a time (up to seven values past end).
[[gnu::target("avx2,fma")]] static void obliqueAmountsAvx2(const float* centreRow, size_t pitch, int32_t start,
                                                           int32_t end, float* amounts)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    for (int32_t i = start; i < end; i += 8) {
        const __m256 centre = _mm256_loadu_ps(centreRow + i);
        __m256 sums[4] = {zero, zero, zero, zero};
#pragma GCC unroll 10
        for (int k = 0; k < obliqueSteps; ++k) {
            const float* sampleRow = centreRow - size_t(k + 1) * pitch + i;
            const __m256 base = _mm256_add_ps(centre, _mm256_set1_ps(float(k + 1) / 15360.0f + 1.0f));
            const __m256 litA = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(base, _mm256_loadu_ps(sampleRow + 1 + k)), zero), one);
            const __m256 litB = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(base, _mm256_loadu_ps(sampleRow - 1 - k)), zero), one);
            sums[(k & 1) * 2] = _mm256_add_ps(sums[(k & 1) * 2], _mm256_mul_ps(litA, _mm256_set1_ps(obliqueWeights[k])));
            sums[(k & 1) * 2 + 1] =
                _mm256_add_ps(sums[(k & 1) * 2 + 1], _mm256_mul_ps(litB, _mm256_set1_ps(0.7f * obliqueWeights[k])));
        }
        _mm256_storeu_ps(amounts + (i - start), _mm256_add_ps(_mm256_add_ps(sums[0], sums[2]), _mm256_add_ps(sums[1], sums[3])));
    }
}

void PassObliqueShadowLight::prepareBuffers(int32_t, int32_t, int32_t tileWidth, int32_t tileHeight)
{
    window_.resize(size_t(std::max(tileWidth, 0) + obliqueLeft + obliqueRight) *
                   size_t(std::max(tileHeight, 0) + obliqueTop));
}

template <bool wide>
[[gnu::always_inline]] inline void PassObliqueShadowLight::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    const size_t pitch = size_t(tw) + obliqueLeft + obliqueRight;
    float* window = window_.block(t, pitch * size_t(th + obliqueTop));
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    fillDepthWindow(b.depth->level(0), tile, obliqueLeft, obliqueRight, obliqueTop, 0, window, pitch,
                    1.0f / 15360.0f);

    // With heights in units of the 15360 ramp, lit(v) = clamp(D + (k + 1) / 15360 + 1 - v, 0, 1).
    const __m128 light = _mm_mul_ps(vec(colour.x, colour.y, colour.z), splat(obliqueNormaliser / 255.0f));
    alignas(32) float amounts[lightChunk];
    for (int32_t j = 0; j < th; ++j) {
        const float* centreRow = window + size_t(j + obliqueTop) * pitch + obliqueLeft;
        const LitRow row = litRow(b, acc, tile, j);
        for (int32_t start = 0; start < tw; start += lightChunk) {
            const int32_t end = std::min(tw, start + lightChunk);
            if constexpr (wide)
                obliqueAmountsAvx2(centreRow, pitch, start, end, amounts);
            else
                obliqueAmounts(centreRow, pitch, start, end, amounts);
            addLightRow<wide>(row.acc + start, row.diffuse + start, light, amounts, end - start);
        }
    }
}

NORIX_PBR_PROCESS_TILE(PassComputeNormal)
NORIX_PBR_PROCESS_TILE(PassAmbientOcclusion)
NORIX_PBR_PROCESS_TILE(PassObliqueShadowLight)

} // namespace norix
