// Passes 3 and 4: directional and specular light, from the normals and curvature of pass 0.
#include "gui/pbr_passes.h"
#include "gui/pbr_tile_images.h"

#include <cmath>

namespace norix {

using namespace pbr;

// --- 3. Directional light ---------------------------------------------------------------------

// f = (n.L / 2 + 1/2 - e) / (1 - e) with e = 0.24 - mr / 2, unclamped: below the wrap it darkens.
// Per material r byte, f = n.L slope + offset.
template <bool wide>
[[gnu::always_inline]] inline void PassDirectionalLight::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    const ImageRGB32F& normals = tileImage(b.normals, tile, t);
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    float slope[256], offset[256];
    for (int r = 0; r < 256; ++r) {
        const float e = 0.24f - 0.5f * (float(r) * (1.0f / 255.0f));
        slope[r] = 0.5f / (1.0f - e);
        offset[r] = (0.5f - e) / (1.0f - e);
    }
    const __m128 light = _mm_mul_ps(vec(colour.x, colour.y, colour.z), splat(1.0f / 255.0f));
    constexpr int32_t chunk = 64;
    float f[chunk];
    for (int32_t j = 0; j < th; ++j) {
        const ColorRGB32F* n = normals.row(j);
        const ColorRGBA8* material = b.material->level(0).row(tile.minY + j) + tile.minX;
        const ColorRGBA8* diffuse = b.diffuse->level(0).row(tile.minY + j) + tile.minX;
        ColorRGBA32F* a = acc.row(j);
        for (int32_t start = 0; start < tw; start += chunk) {
            const int32_t count = std::min(chunk, tw - start);
            for (int32_t k = 0; k < count; ++k) {
                const int32_t i = start + k;
                const float dot = n[i].r * direction.x + n[i].g * direction.y + n[i].b * direction.z;
                f[k] = dot * slope[material[i].r] + offset[material[i].r];
            }
            addLightRow<wide>(a + start, diffuse + start, light, f, count);
        }
    }
}

// --- 4. Specular light ------------------------------------------------------------------------

PassSpecularLight::PassSpecularLight(int32_t workerCount) : CompositorPass(workerCount), rows_(workerCount)
{
    for (int i = 0; i < 256; ++i)
        exponentTable[i] = std::exp(5.5f * (1.0f - float(i) / 255.0f)) * 0.8f * 2.8f;
}

void PassSpecularLight::prepareBuffers(int32_t width, int32_t, int32_t, int32_t)
{
    // Groups of four start at any tile's first column, so a row reaches three values past the
    // last pixel.
    rowLength_ = 0;
    const size_t length = width > 0 ? ((size_t(width) + 3) & ~size_t(3)) + 4 : 0;
    rows_.resize(3 * length);
    rowLength_ = length;
}


// Per tile row: (1) four pixels at a time, the half vector's cosine c, the curvature-softened
// exponent I and the weight (1 - mg/2) 10 (1 - mr) N mb, N = (I + 1) / (q + 1), into the thread's
// rows; (2) the power c^I = exp(I ln c) four at a time; (3) each pixel gains colour Cd times it.
template <bool wide>
[[gnu::always_inline]] inline void PassSpecularLight::tileBody(const CompositorBuffers& b, const IntRect& tile, int t)
{
    const int32_t tw = tile.width(), th = tile.height();
    if (size_t(tile.maxX) + 3 > rowLength_)
        throw CompositorError("Specular rows not prepared for this width");
    float* lnCosine = rows_.block(t, 3 * rowLength_);
    float* exponent = lnCosine + rowLength_;
    float* weight = exponent + rowLength_;
    const ImageRGB32F& normals = tileImage(b.normals, tile, t);
    const ImageL32F& curvatures = tileImage(b.curvatures, tile, t);
    ImageRGBA32F& acc = tileImage(b.accumulators, tile, t);
    const float wd = float(b.diffuse->level(0).width()), hd = float(b.diffuse->level(0).height());
    const __m128 lx = splat(direction.x), ly = splat(direction.y), lz = splat(direction.z);
    const __m128 one = splat(1.0f), half = splat(0.5f);
    float inverse[256]; // 1 / (q + 1)
    for (int r = 0; r < 256; ++r)
        inverse[r] = 1.0f / (exponentTable[r] + 1.0f);

    for (int32_t j = 0; j < th; ++j) {
        const int32_t y = tile.minY + j;
        const ColorRGBA8* material = b.material->level(0).row(y) + tile.minX;
        for (int32_t i = 0; i < tw; i += 4) {
            const SurfaceLanes in(normals.row(j) + i, curvatures.row(j) + i, material + i, std::min(4, tw - i));
            const ViewLanes v(tile.minX + i, y, wd, hd);
            const __m128 hx = _mm_add_ps(v.x, lx), hy = _mm_add_ps(v.y, ly), hz = _mm_add_ps(v.z, lz);
            const __m128 hInv = rsqrtRefined(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(hx, hx), _mm_mul_ps(hy, hy)), _mm_mul_ps(hz, hz)));
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(hx, in.nx), _mm_mul_ps(hy, in.ny)),
                                          _mm_mul_ps(hz, in.nz));
            const __m128 c = _mm_max_ps(_mm_mul_ps(dot, hInv), splat(0.001f));
            const __m128 q = _mm_setr_ps(exponentTable[in.materialIndex[0]], exponentTable[in.materialIndex[1]],
                                         exponentTable[in.materialIndex[2]], exponentTable[in.materialIndex[3]]);
            const __m128 softened = _mm_div_ps(
                q, _mm_add_ps(one, _mm_mul_ps(_mm_mul_ps(in.curvature, q), splat(0.00004f))));
            const __m128 normaliser = _mm_mul_ps(
                _mm_add_ps(softened, one),
                _mm_setr_ps(inverse[in.materialIndex[0]], inverse[in.materialIndex[1]], inverse[in.materialIndex[2]],
                            inverse[in.materialIndex[3]]));
            const __m128 strength = _mm_mul_ps(
                _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(half, in.mg)), splat(10.0f)),
                _mm_mul_ps(_mm_sub_ps(one, in.mr), in.mb));
            const int32_t x = tile.minX + i;
            _mm_storeu_ps(lnCosine + x, logPositive(c));
            _mm_storeu_ps(exponent + x, softened);
            _mm_storeu_ps(weight + x, _mm_mul_ps(strength, normaliser));
        }
        for (int32_t x = tile.minX; x < tile.maxX; x += 4) {
            const __m128 power = expClamped(_mm_mul_ps(_mm_loadu_ps(exponent + x), _mm_loadu_ps(lnCosine + x)));
            _mm_storeu_ps(weight + x, _mm_mul_ps(_mm_loadu_ps(weight + x), power));
        }
        const ColorRGBA8* diffuse = b.diffuse->level(0).row(y) + tile.minX;
        const __m128 light = _mm_mul_ps(vec(colour.x, colour.y, colour.z), splat(1.0f / 255.0f));
        addLightRow<wide>(acc.row(j), diffuse, light, weight + tile.minX, tw);
    }
}

NORIX_PBR_PROCESS_TILE(PassDirectionalLight)
NORIX_PBR_PROCESS_TILE(PassSpecularLight)

} // namespace norix
