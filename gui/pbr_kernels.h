#pragma once
// Building blocks shared by the lighting passes (SSE2, which both the 64-bit and the 32-bit
// builds have): pixel conversions, the refined reciprocal square root, a vector exp and log,
// bilinear taps and the float depth window the neighbourhood passes read.
#include "graphics/image.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace norix::pbr {

// Whether the lighting passes run their AVX2 build: the processor has AVX2 and FMA, and no test
// asked for the baseline. [any thread]
bool avx2Enabled();
// [tests, no frame being lit] Allows the AVX2 build where the processor has it (the default), or
// keeps every pass on the baseline.
void allowAvx2(bool allowed);

// r, g, b, a bytes as four floats 0..255.
inline __m128 loadRGBA8(const ColorRGBA8& pixel)
{
    int32_t word;
    std::memcpy(&word, &pixel, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(word);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// acc += Cd x light x amount with Cd = diffuse r, g, b / 255: the callers fold the 1 / 255 into
// light. The fourth lane gains from the emission byte, which no pass keeps.
inline void addLight(ColorRGBA32F& acc, const ColorRGBA8& diffuse, __m128 light, float amount)
{
    const __m128 gain = _mm_mul_ps(_mm_mul_ps(light, _mm_set1_ps(amount)), loadRGBA8(diffuse));
    _mm_storeu_ps(&acc.r, _mm_add_ps(_mm_loadu_ps(&acc.r), gain));
}

inline __m128 load(const ColorRGBA32F& p)
{
    return _mm_loadu_ps(&p.r);
}

inline void store(ColorRGBA32F& p, __m128 v)
{
    _mm_storeu_ps(&p.r, v);
}

inline __m128 splat(float v)
{
    return _mm_set1_ps(v);
}

inline __m128 vec(float x, float y, float z)
{
    return _mm_setr_ps(x, y, z, 0.0f);
}

// The hardware estimate (12 bits) refined by one Newton step: close to 1 / sqrt(a) within a few
// units in the last place, which the steep specular power needs.
inline __m128 rsqrtRefined(__m128 a)
{
    const __m128 y = _mm_rsqrt_ps(a);
    const __m128 ayy = _mm_mul_ps(_mm_mul_ps(a, y), y);
    return _mm_mul_ps(_mm_mul_ps(splat(0.5f), y), _mm_sub_ps(splat(3.0f), ayy));
}

inline float rsqrtRefined(float a)
{
    return _mm_cvtss_f32(rsqrtRefined(_mm_set_ss(a)));
}

// Natural logarithm of positive normal floats (relative error about 1e-7):
// 1. x = 2^e m with m in [sqrt(1/2), sqrt(2)); 2. ln m = z - z^2 / 2 + z^3 P(z) with z = m - 1
//    (the single-precision minimax polynomial); 3. ln x = ln m + e ln 2, ln 2 split in two parts.
inline __m128 logPositive(__m128 x)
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

// e^x, x clamped to [-87, 88] (relative error about 1e-7):
// 1. n = round(x / ln 2), r = x - n ln 2 (ln 2 in two parts); 2. e^r by its degree-5 minimax
//    polynomial; 3. times 2^n built in the exponent field (n stays within -126..127).
inline __m128 expClamped(__m128 x)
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


// log2 read off the float's bits: e + m for x = 2^e (1 + m); exact at powers of two, linear in
// between. For positive normal x.
inline float log2Linear(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return float(int32_t(bits >> 23) - 127) + float(bits & 0x7FFFFF) * (1.0f / 8388608.0f);
}

// log2Linear of four positive normal floats.
inline __m128 log2Linear(__m128 x)
{
    const __m128i bits = _mm_castps_si128(x);
    const __m128 exponent = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127)));
    const __m128 mantissa = _mm_cvtepi32_ps(_mm_and_si128(bits, _mm_set1_epi32(0x7FFFFF)));
    return _mm_add_ps(exponent, _mm_mul_ps(mantissa, splat(1.0f / 8388608.0f)));
}

// Four RGB32F pixels (twelve floats) as three vectors of x, y and z, and back.
inline void loadXYZ(const ColorRGB32F* p, __m128& x, __m128& y, __m128& z)
{
    const __m128 m0 = _mm_loadu_ps(&p[0].r), m1 = _mm_loadu_ps(&p[1].g), m2 = _mm_loadu_ps(&p[2].b);
    x = _mm_shuffle_ps(m0, _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    y = _mm_shuffle_ps(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(2, 2, 3, 3)),
                       _MM_SHUFFLE(2, 0, 2, 0));
    z = _mm_shuffle_ps(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(m2, m2, _MM_SHUFFLE(3, 3, 0, 0)),
                       _MM_SHUFFLE(2, 0, 2, 0));
}

inline void storeXYZ(ColorRGB32F* p, __m128 x, __m128 y, __m128 z)
{
    const auto pick = [](__m128 a, __m128 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); };
    _mm_storeu_ps(&p[0].r, pick(_mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0))));
    _mm_storeu_ps(&p[1].g, pick(_mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1)), _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 2, 2, 2))));
    _mm_storeu_ps(&p[2].b, pick(_mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)), _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3))));
}

// The per-pixel inputs of four neighbouring pixels of a tile row, as lanes: normal, curvature
// and material r, g, b / 255 (and the r bytes). Lanes past the tile get a flat surface of
// material (255, 0, 0), which adds no light. Vectors are built in registers: loading them from
// four scalar stores would stall store forwarding.
struct SurfaceLanes {
    __m128 nx, ny, nz, curvature, mr, mg, mb;
    alignas(16) int32_t materialIndex[4];

    SurfaceLanes(const ColorRGB32F* n, const ColorL32F* k, const ColorRGBA8* material, int lanes)
    {
        if (lanes == 4) {
            take(n, k, material);
            return;
        }
        ColorRGB32F padN[4];
        ColorL32F padK[4];
        ColorRGBA8 padM[4];
        for (int lane = 0; lane < 4; ++lane) {
            const bool inside = lane < lanes;
            padN[lane] = inside ? n[lane] : ColorRGB32F{0.0f, 0.0f, 1.0f};
            padK[lane] = inside ? k[lane] : ColorL32F{0.0f};
            padM[lane] = inside ? material[lane] : ColorRGBA8{255, 0, 0, 0};
        }
        take(padN, padK, padM);
    }

private:
    void take(const ColorRGB32F* n, const ColorL32F* k, const ColorRGBA8* material)
    {
        loadXYZ(n, nx, ny, nz);
        curvature = _mm_loadu_ps(&k[0].l);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(material));
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i r = _mm_and_si128(bytes, low);
        _mm_store_si128(reinterpret_cast<__m128i*>(materialIndex), r);
        const __m128 toUnit = _mm_set1_ps(1.0f / 255.0f);
        mr = _mm_mul_ps(_mm_cvtepi32_ps(r), toUnit);
        mg = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(bytes, 8), low)), toUnit);
        mb = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(bytes, 16), low)), toUnit);
    }
};

// The normalised view ray of four neighbouring pixels starting at user-area column x of row y,
// over a user area of width x height: (0.5 - x / width, y / height - 0.5, 1).
struct ViewLanes {
    __m128 x, y, z;

    ViewLanes(int32_t column, int32_t row, float width, float height)
    {
        const __m128 xs = _mm_add_ps(splat(float(column)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
        const __m128 vx = _mm_sub_ps(splat(0.5f), _mm_div_ps(xs, splat(width)));
        const __m128 vy = splat(float(row) / height - 0.5f);
        const __m128 inv = rsqrtRefined(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy)), splat(1.0f)));
        x = _mm_mul_ps(vx, inv);
        y = _mm_mul_ps(vy, inv);
        z = inv;
    }
};

// One axis of a bilinear sample: the two source indices and the weight of the second.
struct Tap {
    int32_t i0, i1;
    float f;
};

// Pixel coordinate u of a level of size n (u clamped below at 0; NaN counts as 0). Past the last
// pixel both taps are the last pixel.
inline Tap bilinearTap(float u, int32_t n)
{
    u = u > 0.0f ? u : 0.0f;
    if (u >= float(n - 1))
        return {n - 1, n - 1, 0.0f};
    const int32_t i0 = int32_t(u); // u >= 0: truncation is the floor
    return {i0, i0 + 1, u - float(i0)};
}

// 2^-m for the mipmap levels a pass samples.
inline float levelScale(int m)
{
    static constexpr float scales[] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f,
                                       0.00390625f, 0.001953125f, 0.0009765625f, 0.00048828125f, 0.000244140625f};
    return scales[std::clamp(m, 0, 12)];
}

// Tap for pixel p of level 0 sampled at level m: ((p + 0.5) 2^-m - 0.5).
inline Tap levelTap(int32_t p, int level, int32_t n)
{
    return bilinearTap((float(p) + 0.5f) * levelScale(level) - 0.5f, n);
}

inline float toSample(ColorL16 p)
{
    return float(p.l);
}

inline __m128 toSample(ColorRGBA8 p)
{
    return loadRGBA8(p);
}

// a + f (b - a): a exactly at f = 0.
inline float mix(float a, float b, float f)
{
    return a + f * (b - a);
}

inline __m128 mix(__m128 a, __m128 b, float f)
{
    return _mm_add_ps(a, _mm_mul_ps(splat(f), _mm_sub_ps(b, a)));
}

// One source row of a level mixed horizontally at count tile columns (taps), times scale.
[[gnu::always_inline]] inline void horizontalSamples(const ColorL16* row, const Tap* taps, size_t count, float scale,
                                                     float* out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = mix(toSample(row[taps[i].i0]), toSample(row[taps[i].i1]), taps[i].f) * scale;
}

[[gnu::always_inline]] inline void horizontalSamples(const ColorRGBA8* row, const Tap* taps, size_t count, float scale,
                                                     ColorRGBA32F* out)
{
    const __m128 s = splat(scale);
    for (size_t i = 0; i < count; ++i)
        store(out[i], _mm_mul_ps(mix(toSample(row[taps[i].i0]), toSample(row[taps[i].i1]), taps[i].f), s));
}

// acc[i] += Cd x light x amounts[i] for count pixels of a row, as addLight does for each. The
// AVX2 build takes two pixels per eight-float step, a last odd pixel too (with a padded partner),
// so every pixel is computed alike wherever it lies in a row.
void addLightRow(ColorRGBA32F* acc, const ColorRGBA8* diffuse, __m128 light, const float* amounts, int32_t count);
void addLightRowAvx2(ColorRGBA32F* acc, const ColorRGBA8* diffuse, __m128 light, const float* amounts,
                     int32_t count);

template <bool wide>
inline void addLightRow(ColorRGBA32F* acc, const ColorRGBA8* diffuse, __m128 light, const float* amounts,
                        int32_t count)
{
    if constexpr (wide)
        addLightRowAvx2(acc, diffuse, light, amounts, count);
    else
        addLightRow(acc, diffuse, light, amounts, count);
}

// The emissive pass's row, AVX2 build: acc[i] += the sum over its five levels L of
// upper[L][i] + weights[L] (lower[L][i] - upper[L][i]), the sums of even and odd levels apart
// and added last, two pixels per step. The rows hold whole groups of four pixels.
inline constexpr int emissionLevels = 5;
void addEmissionRowAvx2(ColorRGBA32F* acc, const ColorRGBA32F* const* upper, const ColorRGBA32F* const* lower,
                        const float* weights, int32_t count);

// horizontalSamples of a colour row in the AVX2 build: two samples per step (count is even).
void horizontalSamplesAvx2(const ColorRGBA8* row, const Tap* taps, size_t count, float scale, ColorRGBA32F* out);

template <bool wide>
[[gnu::always_inline]] inline void horizontalSamples(const ColorRGBA8* row, const Tap* taps, size_t count, float scale,
                                                     ColorRGBA32F* out)
{
    if constexpr (wide)
        horizontalSamplesAvx2(row, taps, count, scale, out);
    else
        horizontalSamples(row, taps, count, scale, out);
}

// Depth rows stay one sample at a time: gathering eight 16-bit values costs more than it saves.
template <bool>
[[gnu::always_inline]] inline void horizontalSamples(const ColorL16* row, const Tap* taps, size_t count, float scale,
                                                     float* out)
{
    horizontalSamples(row, taps, count, scale, out);
}

// Fills window (pitch floats per row) with the depth times scale around tile: columns
// tile.minX - left .. tile.maxX + right - 1, rows tile.minY - top .. tile.maxY + bottom - 1,
// coordinates clamped to the image, which is what the depth border holds.
void fillDepthWindow(const OwnedImage<ColorL16>& depth, const IntRect& tile, int left, int right, int top,
                     int bottom, float* window, size_t pitch, float scale = 1.0f);

} // namespace norix::pbr
