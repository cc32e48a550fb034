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

// r, g, b, a bytes as four floats 0..255.
inline __m128 loadRGBA8(const ColorRGBA8& pixel)
{
    int32_t word;
    std::memcpy(&word, &pixel, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(word);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// Surface colour Cd: r, g, b / 255 (the fourth lane is a / 255, which no pass keeps).
inline __m128 surfaceColour(const ColorRGBA8& pixel)
{
    return _mm_mul_ps(loadRGBA8(pixel), _mm_set1_ps(1.0f / 255.0f));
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

// Natural logarithm of positive normal floats (relative error about 1e-7).
__m128 logPositive(__m128 x);
// e^x for x in [-87, 88] (callers clamp; relative error about 1e-7).
__m128 expClamped(__m128 x);

// log2 read off the float's bits: e + m for x = 2^e (1 + m); exact at powers of two, linear in
// between. For positive normal x.
inline float log2Linear(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return float(int32_t(bits >> 23) - 127) + float(bits & 0x7FFFFF) * (1.0f / 8388608.0f);
}

// One axis of a bilinear sample: the two source indices and the weight of the second.
struct Tap {
    int32_t i0, i1;
    float f;
};

// Pixel coordinate u of a level of size n (u clamped below at 0; NaN counts as 0).
inline Tap bilinearTap(float u, int32_t n)
{
    u = u > 0.0f ? u : 0.0f;
    const float last = float(n - 1);
    const float whole = std::floor(u);
    const int32_t i0 = whole < last ? int32_t(whole) : n - 1;
    return {i0, std::min(i0 + 1, n - 1), u - whole};
}

// Tap for pixel p of level 0 sampled at level m: ((p + 0.5) 2^-m - 0.5).
inline Tap levelTap(int32_t p, int level, int32_t n)
{
    return bilinearTap((float(p) + 0.5f) * std::ldexp(1.0f, -level) - 0.5f, n);
}

inline float toSample(ColorL16 p)
{
    return float(p.l);
}

inline __m128 toSample(ColorRGBA8 p)
{
    return loadRGBA8(p);
}

inline float mix(float a, float b, float f)
{
    return (1.0f - f) * a + f * b;
}

inline __m128 mix(__m128 a, __m128 b, float f)
{
    return _mm_add_ps(_mm_mul_ps(splat(1.0f - f), a), _mm_mul_ps(splat(f), b));
}

// Bilinear samples of a mipmap level for every pixel of a tile, taken in two steps: per tile the
// horizontal taps of its columns; per row the vertical mix of the level's columns those taps
// reach (from taps[0].i0 on), which the row's pixels then mix horizontally. Neighbouring pixels
// share source columns, so a level costs two reads and one mix per pixel.
template <typename P>
void columnTaps(const OwnedImage<P>& level, int m, const IntRect& tile, Tap* taps)
{
    for (int32_t i = 0; i < tile.width(); ++i)
        taps[i] = levelTap(tile.minX + i, m, level.width());
}

// columns must hold taps[tw - 1].i1 - taps[0].i0 + 1 values; store(index, value) writes one.
template <typename P, typename Store>
void verticalSamples(const OwnedImage<P>& level, int m, int32_t y, const Tap* taps, int32_t tw, Store store)
{
    const Tap ty = levelTap(y, m, level.height());
    const P* top = level.row(ty.i0);
    const P* bottom = level.row(ty.i1);
    const int32_t first = taps[0].i0, end = taps[tw - 1].i1 + 1;
    for (int32_t xs = first; xs < end; ++xs)
        store(xs - first, mix(toSample(top[xs]), toSample(bottom[xs]), ty.f));
}

// Fills window (pitch floats per row) with the depth around tile: columns tile.minX - left ..
// tile.maxX + right - 1, rows tile.minY - top .. tile.maxY + bottom - 1, coordinates clamped to
// the image, which is what the depth border holds.
void fillDepthWindow(const OwnedImage<ColorL16>& depth, const IntRect& tile, int left, int right, int top,
                     int bottom, float* window, size_t pitch);

} // namespace norix::pbr
