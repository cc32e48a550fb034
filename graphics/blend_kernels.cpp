#include "graphics/blend_kernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norix {

void blendConstantRunScalar(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha)
{
    const uint32_t keep = 65535 - alpha;
    const uint32_t add[4] = {(color.r * alpha) >> 16, (color.g * alpha) >> 16, (color.b * alpha) >> 16,
                             (color.a * alpha) >> 16};
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* bytes = &pixels[i].r;
        for (int c = 0; c < 4; ++c)
            bytes[c] = static_cast<uint8_t>(((bytes[c] * keep) >> 16) + add[c]);
    }
}

void blendQuadScalar(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4])
{
    for (int32_t i = 0; i < lanes; ++i) {
        uint8_t* bytes = &pixels[i].r;
        for (int c = 0; c < 4; ++c) {
            const uint32_t dst = bytes[c], k = colors[i] >> (8 * c) & 255, a = alphas[i];
            bytes[c] = static_cast<uint8_t>(dst + ((k * a) >> 16) - ((dst * a) >> 16));
        }
    }
}

#if defined(__SSE2__)

void blendConstantRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<short>(65535 - alpha));
    const uint32_t add[4] = {(color.r * alpha) >> 16, (color.g * alpha) >> 16, (color.b * alpha) >> 16,
                             (color.a * alpha) >> 16};
    const __m128i add16 = _mm_setr_epi16(short(add[0]), short(add[1]), short(add[2]), short(add[3]), short(add[0]),
                                         short(add[1]), short(add[2]), short(add[3]));
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i dst = _mm_loadu_si128(at);
        // (dst x keep) >> 16 is the high half of the unsigned 16-bit product.
        const __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(dst, zero), keep), add16);
        const __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(dst, zero), keep), add16);
        _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
    }
    blendConstantRunScalar(pixels + i, count - i, color, alpha);
}

namespace {

// Two pixels' colours (as 8 x 16-bit channels) and alphas broadcast over their channels.
__m128i blendPair(__m128i dst, __m128i color, __m128i alpha)
{
    return _mm_sub_epi16(_mm_add_epi16(dst, _mm_mulhi_epu16(color, alpha)), _mm_mulhi_epu16(dst, alpha));
}

} // namespace

void blendQuad(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4])
{
    if (lanes < 4)
        return blendQuadScalar(pixels, lanes, colors, alphas);
    const __m128i zero = _mm_setzero_si128();
    __m128i* at = reinterpret_cast<__m128i*>(pixels);
    const __m128i dst = _mm_loadu_si128(at);
    __m128i color;
    std::memcpy(&color, colors, sizeof(color));
    auto broadcast = [](uint32_t a0, uint32_t a1) {
        return _mm_setr_epi16(short(a0), short(a0), short(a0), short(a0), short(a1), short(a1), short(a1), short(a1));
    };
    const __m128i lo = blendPair(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(color, zero),
                                 broadcast(alphas[0], alphas[1]));
    const __m128i hi = blendPair(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(color, zero),
                                 broadcast(alphas[2], alphas[3]));
    _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
}

#else

void blendConstantRun(ColorRGBA8* pixels, int32_t count, ColorRGBA8 color, uint32_t alpha)
{
    blendConstantRunScalar(pixels, count, color, alpha);
}

void blendQuad(ColorRGBA8* pixels, int32_t lanes, const uint32_t colors[4], const uint32_t alphas[4])
{
    blendQuadScalar(pixels, lanes, colors, alphas);
}

#endif

} // namespace norix
