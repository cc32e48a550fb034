#pragma once
// Building blocks of the lighting passes' AVX2 build, eight floats per step. Everything here is
// built for AVX2 and FMA and may be used only by code built for them (a pass's processTileAvx2
// and what it calls).
#include "gui/pbr_kernels.h"

#include <immintrin.h>

namespace norix::pbr {

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 join(__m128 low, __m128 high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// rsqrtRefined of eight lanes.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 rsqrtRefined8(__m256 a)
{
    const __m256 y = _mm256_rsqrt_ps(a);
    const __m256 ayy = _mm256_mul_ps(_mm256_mul_ps(a, y), y);
    return _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), y), _mm256_sub_ps(_mm256_set1_ps(3.0f), ayy));
}

// ViewLanes of eight pixels.
struct ViewLanes8 {
    __m256 x, y, z;
};

[[gnu::target("avx2,fma"), gnu::always_inline]] inline ViewLanes8 viewLanes8(int32_t column, int32_t row, float width,
                                                                            float height)
{
    const __m256 xs = _mm256_add_ps(_mm256_set1_ps(float(column)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 vx = _mm256_sub_ps(_mm256_set1_ps(0.5f), _mm256_div_ps(xs, _mm256_set1_ps(width)));
    const __m256 vy = _mm256_set1_ps(float(row) / height - 0.5f);
    const __m256 inv =
        rsqrtRefined8(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vy, vy)), _mm256_set1_ps(1.0f)));
    return {_mm256_mul_ps(vx, inv), _mm256_mul_ps(vy, inv), inv};
}

// SurfaceLanes of eight pixels: normal, curvature, and the material pixels as words. Lanes past
// `lanes` get a flat surface of material (255, 0, 0), which adds no light.
struct SurfaceLanes8 {
    __m256 nx, ny, nz, curvature;
    __m256i material;
};

[[gnu::target("avx2,fma"), gnu::always_inline]] inline SurfaceLanes8 loadSurface8(const ColorRGB32F* n,
                                                                                 const ColorL32F* k,
                                                                                 const ColorRGBA8* m, int lanes)
{
    ColorRGB32F padN[8];
    ColorL32F padK[8];
    ColorRGBA8 padM[8];
    if (lanes < 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const bool inside = lane < lanes;
            padN[lane] = inside ? n[lane] : ColorRGB32F{0.0f, 0.0f, 1.0f};
            padK[lane] = inside ? k[lane] : ColorL32F{0.0f};
            padM[lane] = inside ? m[lane] : ColorRGBA8{255, 0, 0, 0};
        }
        n = padN;
        k = padK;
        m = padM;
    }
    __m128 x0, y0, z0, x1, y1, z1;
    loadXYZ(n, x0, y0, z0);
    loadXYZ(n + 4, x1, y1, z1);
    return {join(x0, x1), join(y0, y1), join(z0, z1), _mm256_loadu_ps(&k[0].l),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m))};
}

// Byte `index` (0 = r) of eight pixel words, as whole numbers.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256i byteOf(__m256i words, int index)
{
    return _mm256_and_si256(_mm256_srli_epi32(words, 8 * index), _mm256_set1_epi32(0xFF));
}

} // namespace norix::pbr
