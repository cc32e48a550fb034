// The eight-float row loops of the lighting passes' AVX2 build. Each pixel takes its four lanes of
// a step, and a pixel without a partner (the last of an odd row) takes the same step beside a
// padded one, so its value doesn't depend on where it lies in a row.
#include "gui/pbr_kernels_avx2.h"

#include <cstring>

namespace norix::pbr {

namespace {

[[gnu::target("avx2,fma")]] inline __m256 loadPair(const ColorRGBA32F* p)
{
    return _mm256_loadu_ps(&p->r);
}

// Cd x light x amount of two pixels, then added to their accumulators.
[[gnu::target("avx2,fma")]] inline __m256 lightPair(__m256 acc, const ColorRGBA8* diffuse, __m256 light,
                                                    const float* amounts)
{
    const __m256 cd = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(diffuse))));
    // Spread by a permute: a vector put together from scalars would pass through memory.
    const __m128 two = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(amounts)));
    const __m256 amount = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(two), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    return _mm256_add_ps(acc, _mm256_mul_ps(_mm256_mul_ps(light, amount), cd));
}

// start plus the emission of pixels i and i + 1.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 emissionPair(__m256 start, const ColorRGBA32F* const* upper,
                                                                         const ColorRGBA32F* const* lower,
                                                                         const float* weights, int32_t i)
{
    __m256 even = start, odd = _mm256_setzero_ps();
#pragma GCC unroll 8
    for (int level = 0; level < emissionLevels; ++level) {
        const __m256 top = loadPair(upper[level] + i);
        const __m256 mixed =
            _mm256_add_ps(top, _mm256_mul_ps(_mm256_set1_ps(weights[level]), _mm256_sub_ps(loadPair(lower[level] + i), top)));
        if (level & 1)
            odd = _mm256_add_ps(odd, mixed);
        else
            even = _mm256_add_ps(even, mixed);
    }
    return _mm256_add_ps(even, odd);
}

} // namespace

[[gnu::target("avx2,fma")]] void addLightRowAvx2(ColorRGBA32F* acc, const ColorRGBA8* diffuse, __m128 light,
                                                 const float* amounts, int32_t count)
{
    const __m256 light2 = _mm256_insertf128_ps(_mm256_castps128_ps256(light), light, 1);
    int32_t i = 0;
    for (; i + 2 <= count; i += 2)
        _mm256_storeu_ps(&acc[i].r, lightPair(loadPair(acc + i), diffuse + i, light2, amounts + i));
    if (i < count) {
        const ColorRGBA8 pairDiffuse[2] = {diffuse[i], diffuse[i]};
        const float pairAmounts[2] = {amounts[i], amounts[i]};
        const __m256 one = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(&acc[i].r), 0);
        _mm_storeu_ps(&acc[i].r, _mm256_castps256_ps128(lightPair(one, pairDiffuse, light2, pairAmounts)));
    }
}

[[gnu::target("avx2,fma")]] void addEmissionRowAvx2(ColorRGBA32F* acc, const ColorRGBA32F* const* upper,
                                                    const ColorRGBA32F* const* lower, const float* weights,
                                                    int32_t count)
{
    // Pixels past count are read from the rows (which run on to whole groups of four) but never
    // from or into the accumulator.
    int32_t i = 0;
    for (; i + 2 <= count; i += 2)
        _mm256_storeu_ps(&acc[i].r, emissionPair(loadPair(acc + i), upper, lower, weights, i));
    if (i < count) {
        const __m256 one = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(&acc[i].r), 0);
        _mm_storeu_ps(&acc[i].r, _mm256_castps256_ps128(emissionPair(one, upper, lower, weights, i)));
    }
}

[[gnu::target("avx2,fma")]] void horizontalSamplesAvx2(const ColorRGBA8* row, const Tap* taps, size_t count, float scale,
                                                       ColorRGBA32F* out)
{
    const __m256 s = _mm256_set1_ps(scale);
    const auto pair = [&](int32_t x0, int32_t x1) { // the bytes of two pixels
        int32_t first, second;
        std::memcpy(&first, row + x0, 4);
        std::memcpy(&second, row + x1, 4);
        return _mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
    };
    for (size_t i = 0; i < count; i += 2) {
        const Tap t0 = taps[i], t1 = taps[i + 1];
        const __m256 a = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(pair(t0.i0, t1.i0)));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(pair(t0.i1, t1.i1)));
        const __m256 f = _mm256_setr_ps(t0.f, t0.f, t0.f, t0.f, t1.f, t1.f, t1.f, t1.f);
        _mm256_storeu_ps(&out[i].r, _mm256_mul_ps(_mm256_add_ps(a, _mm256_mul_ps(f, _mm256_sub_ps(b, a))), s));
    }
}

} // namespace norix::pbr
