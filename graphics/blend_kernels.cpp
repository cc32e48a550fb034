/*
 * Blend and fill kernels for runs of RGBA8 pixels, with SSE2 versions where the target has SSE2
 * and scalar ones otherwise. The SSE2 kernels handle four pixels per unaligned 16-byte load and
 * store and hand the remaining pixels to scalar code, so any count works, zero included.
 */
#include "graphics/blend_kernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norix {

void blendConstantRunScalar(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha)
{
    // Computed once per run, since k·a >> 16 does not depend on the pixel; for example, k = 255
    // and a = 32768 give 127.
    const uint32_t add[4] = {(color.r * alpha) >> 16, (color.g * alpha) >> 16, (color.b * alpha) >> 16,
                             (color.a * alpha) >> 16};
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* bytes = &pixels[i].r;
        for (int c = 0; c < 4; ++c)
            bytes[c] = static_cast<uint8_t>(bytes[c] + add[c] - ((bytes[c] * alpha) >> 16));
    }
}

void blendQuadScalar(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4])
{
    for (int32_t i = 0; i < lanes; ++i) {
        uint8_t* bytes = &pixels[i].r;
        for (int c = 0; c < 4; ++c) {
            // Channel c of a colour word sits in bits 8c to 8c+7 with r lowest, so it matches
            // bytes[c] of the pixel.
            const uint32_t dst = bytes[c], k = colors[i] >> (8 * c) & 255, a = alphas[i];
            bytes[c] = static_cast<uint8_t>(dst + ((k * a) >> 16) - ((dst * a) >> 16));
        }
    }
}

#if defined(__SSE2__)

void blendConstantRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha16 = _mm_set1_epi16(static_cast<short>(alpha));
    const uint32_t add[4] = {(color.r * alpha) >> 16, (color.g * alpha) >> 16, (color.b * alpha) >> 16,
                             (color.a * alpha) >> 16};
    // The four addends packed as one pixel word, r lowest, repeated in every lane.
    const __m128i add8 = _mm_set1_epi32(static_cast<int>(add[0] | add[1] << 8 | add[2] << 16 | add[3] << 24));
    int32_t i = 0;
    // Whole groups of four pixels only; the 0 to 3 pixels left over go to the scalar loop.
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i dst = _mm_loadu_si128(at);
        // (dst x a) >> 16 is the high half of the unsigned 16-bit product; it never exceeds dst,
        // and dst - it + add lies between dst and k, so bytewise arithmetic cannot wrap.
        const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(dst, zero), alpha16);
        const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(dst, zero), alpha16);
        // Each high product is at most dst and so at most 255, so packus narrows it back to bytes
        // without saturating.
        _mm_storeu_si128(at, _mm_add_epi8(_mm_sub_epi8(dst, _mm_packus_epi16(lo, hi)), add8));
    }
    blendConstantRunScalar(pixels + i, count - i, color, alpha);
}

void fillColorRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color)
{
    uint32_t word;
    std::memcpy(&word, &color, sizeof(word));
    // memcpy reads the pixel's four bytes as one word without aliasing the struct as an integer;
    // the word is then repeated in every lane.
    const __m128i four = _mm_set1_epi32(static_cast<int>(word));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), four);
    for (; i < count; ++i)
        pixels[i] = color;
}

#else

void blendConstantRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha)
{
    blendConstantRunScalar(pixels, count, color, alpha);
}

void fillColorRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color)
{
    for (int32_t i = 0; i < count; ++i)
        pixels[i] = color;
}

#endif

} // namespace norix
