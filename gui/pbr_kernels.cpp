#include "gui/pbr_kernels.h"

namespace norix::pbr {

// 1. x = 2^e m with m in [sqrt(1/2), sqrt(2)); 2. ln m = z - z^2 / 2 + z^3 P(z) with z = m - 1
//    (the single-precision minimax polynomial); 3. ln x = ln m + e ln 2, ln 2 split in two parts.
__m128 logPositive(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    __m128 m = _mm_or_ps(_mm_castsi128_ps(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF))), splat(1.0f));
    const __m128 big = _mm_cmpgt_ps(m, splat(1.41421356f));
    exponent = _mm_sub_epi32(exponent, _mm_castps_si128(big)); // true lanes are -1
    m = _mm_sub_ps(_mm_or_ps(_mm_and_ps(big, _mm_mul_ps(m, splat(0.5f))), _mm_andnot_ps(big, m)), splat(1.0f));
    const __m128 e = _mm_cvtepi32_ps(exponent);

    const __m128 z = m;
    const __m128 z2 = _mm_mul_ps(z, z);
    __m128 p = splat(7.0376836292e-2f);
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(-1.1514610310e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(1.1676998740e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(-1.2420140846e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(1.4249322787e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(-1.6668057665e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(2.0000714765e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(-2.4999993993e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, z), splat(3.3333331174e-1f));
    __m128 r = _mm_mul_ps(_mm_mul_ps(p, z), z2);
    r = _mm_add_ps(r, _mm_mul_ps(e, splat(-2.12194440e-4f)));
    r = _mm_sub_ps(r, _mm_mul_ps(z2, splat(0.5f)));
    r = _mm_add_ps(z, r);
    return _mm_add_ps(r, _mm_mul_ps(e, splat(0.693359375f)));
}

// 1. n = round(x / ln 2), r = x - n ln 2 (ln 2 in two parts); 2. e^r by its degree-5 minimax
//    polynomial; 3. times 2^n built in the exponent field (n stays within -126..127).
__m128 expClamped(__m128 x)
{
    x = _mm_min_ps(_mm_max_ps(x, splat(-87.0f)), splat(88.0f));
    const __m128i n = _mm_cvtps_epi32(_mm_mul_ps(x, splat(1.44269504088896341f)));
    const __m128 nf = _mm_cvtepi32_ps(n);
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(nf, splat(0.693359375f)));
    r = _mm_sub_ps(r, _mm_mul_ps(nf, splat(-2.12194440e-4f)));
    __m128 p = splat(1.9875691500e-4f);
    p = _mm_add_ps(_mm_mul_ps(p, r), splat(1.3981999507e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), splat(8.3334519073e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, r), splat(4.1665795894e-2f));
    p = _mm_add_ps(_mm_mul_ps(p, r), splat(1.6666665459e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, r), splat(5.0000001201e-1f));
    p = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, r), r), _mm_add_ps(r, splat(1.0f)));
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(p, scale);
}

void fillDepthWindow(const OwnedImage<ColorL16>& depth, const IntRect& tile, int left, int right, int top,
                     int bottom, float* window, size_t pitch)
{
    const int32_t w = depth.width(), h = depth.height();
    const int32_t x0 = tile.minX - left, x1 = tile.maxX + right;
    const int32_t innerBegin = std::clamp(x0, 0, w), innerEnd = std::clamp(x1, 0, w);
    for (int32_t y = tile.minY - top; y < tile.maxY + bottom; ++y) {
        const ColorL16* src = depth.row(std::clamp(y, 0, h - 1));
        for (int32_t x = x0; x < innerBegin; ++x)
            window[x - x0] = src[0].l;
        for (int32_t x = innerBegin; x < innerEnd; ++x)
            window[x - x0] = src[x].l;
        for (int32_t x = std::max(innerEnd, x0); x < x1; ++x)
            window[x - x0] = src[w - 1].l;
        window += pitch;
    }
}

} // namespace norix::pbr
