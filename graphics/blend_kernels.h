#pragma once
// Pixel blends of the span blitters, each with a plain scalar reference beside the SSE2 kernel
// (used where the target has SSE2; the results are identical bit for bit).
//
// Per channel, with 16-bit alpha a (0..65535) and colour channel k, both compute
//   out = dst + (k x a >> 16) - (dst x a >> 16)
// (one rule, so a pixel blended in a run equals the same pixel blended in a cell):
//   blendConstantRun with one colour and alpha for all pixels, blendQuad with both per pixel.
// The result lies between dst and k, so no clamping is needed.
#include "graphics/color.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norix {

void blendConstantRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha);
void blendConstantRunScalar(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha);

// Stores the colour into count pixels.
void fillColorRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color);

// Blends lanes pixels (1 to 4) of colours (colour words, r in bits 0-7) with alphas (each below
// 65536). Inline: the blitters call it once per 4-pixel cell.
inline void blendQuad(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4]);
void blendQuadScalar(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4]);

#if defined(__SSE2__)

// blendQuad of four lanes with the colour words and alphas already in registers.
inline void blendQuadLanes(ColorRGBA8* pixels, __m128i color, __m128i alpha)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i* at = reinterpret_cast<__m128i*>(pixels);
    const __m128i dst = _mm_loadu_si128(at);
    // Each alpha's low 16 bits spread over its pixel's four channels: (a0 x4, a1 x4), (a2 x4, a3 x4).
    const __m128i alphaLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpacklo_epi32(alpha, alpha), 0), 0);
    const __m128i alphaHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_unpackhi_epi32(alpha, alpha), 0), 0);
    auto blendPair = [](__m128i d, __m128i k, __m128i a) {
        return _mm_sub_epi16(_mm_add_epi16(d, _mm_mulhi_epu16(k, a)), _mm_mulhi_epu16(d, a));
    };
    const __m128i lo = blendPair(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(color, zero), alphaLo);
    const __m128i hi = blendPair(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(color, zero), alphaHi);
    _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
}

inline void blendQuad(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4])
{
    if (lanes < 4)
        return blendQuadScalar(pixels, lanes, colors, alphas);
    // Built from the lanes rather than loaded: the blitters have just computed them one by one,
    // and a vector load of four fresh scalar stores stalls on store forwarding.
    blendQuadLanes(pixels, _mm_setr_epi32(int(colors[0]), int(colors[1]), int(colors[2]), int(colors[3])),
                   _mm_setr_epi32(int(alphas[0]), int(alphas[1]), int(alphas[2]), int(alphas[3])));
}

#else

inline void blendQuad(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4])
{
    blendQuadScalar(pixels, lanes, colors, alphas);
}

#endif

} // namespace norix
