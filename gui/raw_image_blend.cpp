/*
 * Blends an RGBA picture over a layer, row by row, inside each dirty rectangle. The SSE2 row path
 * handles four pixels per step, and the scalar loop finishes the last zero to three pixels with
 * the same arithmetic. resamplePicture scales a picture to a target size and leaves the
 * destination empty whenever it returns false.
 */
#include "gui/raw_image_blend.h"

#include <emmintrin.h>

#include <cstring>

namespace norix {

void blendPictureRowScalar(ColorRGBA8* layer, const ColorRGBA8* picture, int32_t count)
{
    auto* out = reinterpret_cast<uint8_t*>(layer);
    const auto* in = reinterpret_cast<const uint8_t*>(picture);
    for (int32_t x = 0; x < count; ++x) {
        const uint32_t a = in[4 * x + 3];
        // Pictures are mostly clear or solid: both ends of the blend are exact shortcuts.
        if (a == 0)
            continue;
        if (a == 255) {
            std::memcpy(out + 4 * x, in + 4 * x, 4);
            continue;
        }
        for (int c = 0; c < 4; ++c) {
            uint8_t& d = out[4 * x + c];
            // For s = 200, d = 100 and a = 128: 25600 + 12700 = 38300, and (38300 · 32897) >> 23 =
            // 150, which matches floor(38300 / 255). The alpha byte is blended by the same rule.
            d = uint8_t(((in[4 * x + c] * a + d * (255 - a)) * 32897u) >> 23);
        }
    }
}

namespace {

// Two pixels widened to 16-bit lanes: (s a + d (255 - a)) fits a lane, and the high half of its
// product with 32897 shifted right by 7 is exactly the scalar ((...) * 32897) >> 23.
__m128i blendWide(__m128i s, __m128i d)
{
    // Copies each pixel's alpha (lane 3 of each four-lane half) into all four of its lanes.
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    // The sum is at most 255 · 255 = 65025. mullo wraps modulo 2^16, so the unsigned value
    // survives for mulhi_epu16.
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(int16_t(32897))), 7);
}

} // namespace

void blendPictureRow(ColorRGBA8* layer, const ColorRGBA8* picture, int32_t count)
{
    // On little-endian x86, byte 3 of each 32-bit pixel is its alpha.
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        auto* out = reinterpret_cast<__m128i*>(layer + x);
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + x));
        const __m128i a = _mm_and_si128(s, alpha);
        // The 32-bit compare sets all 16 mask bits only when all four alphas match.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
            continue; // four clear pixels
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) == 0xFFFF) {
            _mm_storeu_si128(out, s); // four solid ones
            continue;
        }
        const __m128i d = _mm_loadu_si128(out);
        const __m128i low = blendWide(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = blendWide(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        // Blended values never exceed 255, so packus saturation changes nothing.
        _mm_storeu_si128(out, _mm_packus_epi16(low, high));
    }
    blendPictureRowScalar(layer + x, picture + x, count - x);
}

void blendPictureOverLayer(const ImageView<ColorRGBA8>& layer, const ImageView<const ColorRGBA8>& picture,
                           std::span<const IntRect> dirtyRects)
{
    // Each rectangle is cut to both views. An empty intersection yields no rows.
    const IntRect inside = layer.bounds().intersected(picture.bounds());
    for (const IntRect& dirty : dirtyRects) {
        const IntRect r = dirty.intersected(inside);
        for (int32_t y = r.minY; y < r.maxY; ++y)
            blendPictureRow(layer.row(y) + r.minX, picture.row(y) + r.minX, r.width());
    }
}

bool resamplePicture(ImageResizer& resizer, const ImageView<const ColorRGBA8>& source, int32_t w, int32_t h,
                     OwnedImage<ColorRGBA8>& scaled)
{
    if (source.empty() || w <= 0 || h <= 0) {
        scaled.resize(0, 0);
        return false;
    }
    scaled.resize(w, h);
    // The call passes four channels with alpha at index 3; a zero return counts as failure.
    const bool done = resizer.resizeImageSrgbAlpha(reinterpret_cast<const uint8_t*>(source.pixels), source.width,
                                                   source.height, int32_t(source.pitch),
                                                   reinterpret_cast<uint8_t*>(scaled.view().pixels), w, h,
                                                   int32_t(scaled.pitch()), 4, 3, 0, ResizeFilter::lanczos3) != 0;
    if (!done)
        scaled.resize(0, 0); // never blend pixels that were not computed
    return done;
}

} // namespace norix
