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
