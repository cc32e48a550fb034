/*
 * Builds one mipmap level from the level above by halving both sides, only over a requested
 * rectangle of destination pixels, with box, cubic 1-3-3-1, alpha-weighted box and premultiplied
 * box filters. Each public filter clips the rectangle with clipToLevels to whole 2 x 2 source
 * blocks inside both images, runs an SSE2 loop over whole groups of pixels when SSE2 is available,
 * and gives the remaining columns of every row to a scalar form that starts where the vector loop
 * stopped. mipmap_reference keeps the plain forms of the same sums. halveDirtyRect turns a changed
 * source rectangle into the destination rectangle whose filter reads touch it.
 */
#include "graphics/mipmap.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norix {

namespace {

// The destination pixels a generator may compute: inside dst and over whole 2 x 2 source blocks.
template <typename P>
IntRect clipToLevels(const IntRect& rect, const ImageView<const P>& src, const ImageView<P>& dst)
{
    // Integer halving drops an odd last source row or column: a 7-pixel-wide source gives at most
    // 3 destination columns, even when dst is 4 wide, so every 2y + 1 and 2x + 1 read stays inside
    // src.
    return rect.intersected({0, 0, std::min(dst.width, src.width / 2), std::min(dst.height, src.height / 2)});
}

// Indexing the result as x * channels + c assumes each pixel is P::channels components stored back
// to back.
template <typename P>
const typename P::Component* components(const P* row)
{
    return reinterpret_cast<const typename P::Component*>(row);
}

template <typename P>
typename P::Component* components(P* row)
{
    return reinterpret_cast<typename P::Component*>(row);
}

// from is the first column left to the scalar loop; INT32_MIN makes it the whole clipped row. Each
// channel is the rounded mean of its 2 x 2 block, so sums 1, 2, 2, 2 give (7 + 2) >> 2 = 2.
template <typename P>
void boxScalar(const IntRect& r, const ImageView<const P>& src, const ImageView<P>& dst, int32_t from)
{
    constexpr int C = P::channels;
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const auto* s0 = components(src.row(2 * y));
        const auto* s1 = components(src.row(2 * y + 1));
        auto* d = components(dst.row(y));
        for (int32_t x = std::max(from, r.minX); x < r.maxX; ++x)
            for (int c = 0; c < C; ++c) {
                const int i = 2 * x * C + c;
                const uint32_t sum = uint32_t(s0[i]) + s0[i + C] + s1[i] + s1[i + C];
                d[x * C + c] = typename P::Component((sum + 2) >> 2);
            }
    }
}

// 1. Taps: rows max(2y-1, 0), 2y, 2y+1, min(2y+2, H-1); columns likewise.
// 2. Weights 1, 3, 3, 1 per axis (total 64): (sum + 32) >> 6 per channel.
template <typename P>
void cubicDirect(const IntRect& rect, const ImageView<const P>& src, const ImageView<P>& dst)
{
    constexpr int C = P::channels;
    constexpr uint32_t weights[4] = {1, 3, 3, 1};
    // Clipping guarantees 2y and 2y + 1 are real rows; only the outer taps, 2y - 1 and 2y + 2,
    // need clamping at the image's edges.
    const IntRect r = clipToLevels(rect, src, dst);
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const typename P::Component* rows[4] = {components(src.row(std::max(2 * y - 1, 0))),
                                                components(src.row(2 * y)), components(src.row(2 * y + 1)),
                                                components(src.row(std::min(2 * y + 2, src.height - 1)))};
        auto* d = components(dst.row(y));
        for (int32_t x = r.minX; x < r.maxX; ++x) {
            const int32_t cols[4] = {std::max(2 * x - 1, 0), 2 * x, 2 * x + 1, std::min(2 * x + 2, src.width - 1)};
            for (int c = 0; c < C; ++c) {
                // The 1-3-3-1 weights on both axes multiply to 8 x 8 = 64, so starting at 32 and
                // shifting by 6 rounds to nearest.
                uint32_t sum = 32;
                for (int j = 0; j < 4; ++j) {
                    uint32_t rowSum = 0;
                    for (int i = 0; i < 4; ++i)
                        rowSum += weights[i] * rows[j][cols[i] * C + c];
                    sum += weights[j] * rowSum;
                }
                d[x * C + c] = typename P::Component(sum >> 6);
            }
        }
    }
}

// The same sums, separably: each source column's vertical 1-3-3-1 sum once per row of output,
// in chunks on the stack, then 1-3-3-1 across those (integer sums, so the results are equal).
template <typename P>
void cubic(const IntRect& rect, const ImageView<const P>& src, const ImageView<P>& dst)
{
    constexpr int C = P::channels;
    // A chunk of up to 64 destination pixels needs 2 x 64 + 2 column sums, which sizes the stack
    // buffer below.
    constexpr int32_t chunk = 64;
    const IntRect r = clipToLevels(rect, src, dst);
    uint32_t columns[(2 * chunk + 2) * C];
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const auto* r0 = components(src.row(std::max(2 * y - 1, 0)));
        const auto* r1 = components(src.row(2 * y));
        const auto* r2 = components(src.row(2 * y + 1));
        const auto* r3 = components(src.row(std::min(2 * y + 2, src.height - 1)));
        auto* d = components(dst.row(y));
        for (int32_t x0 = r.minX; x0 < r.maxX; x0 += chunk) {
            const int32_t x1 = std::min(x0 + chunk, r.maxX);
            // Column sums for source columns 2 * x0 - 1 .. 2 * x1 (clamped at the image's sides).
            const int32_t firstColumn = 2 * x0 - 1;
            // Each chunk's buffer is filled again from source column 2 * x0 - 1; neighbouring
            // pixels share two of their four column sums, which is what saves work over
            // cubicDirect.
            for (int32_t i = 0; i < 2 * (x1 - x0) + 2; ++i) {
                // Clamping here repeats cubicDirect's max(2x - 1, 0) and min(2x + 2, width - 1),
                // so the separable sums equal the direct ones.
                const int32_t sx = std::clamp(firstColumn + i, 0, src.width - 1);
                for (int c = 0; c < C; ++c) {
                    const int32_t k = sx * C + c;
                    columns[i * C + c] = uint32_t(r0[k]) + 3u * r1[k] + 3u * r2[k] + r3[k];
                }
            }
            for (int32_t x = x0; x < x1; ++x) {
                // Pixel x starts at buffer column 2 (x - x0): for x = x0 that is source columns
                // 2x0 - 1 .. 2x0 + 2.
                const uint32_t* v = columns + 2 * (x - x0) * C;
                for (int c = 0; c < C; ++c)
                    d[x * C + c] = typename P::Component((v[c] + 3u * v[C + c] + 3u * v[2 * C + c] + v[3 * C + c] + 32u) >> 6);
            }
        }
    }
}

#if defined(__SSE2__)
// cubic for RGBA8 in 16-bit lanes: a column's 1-3-3-1 sum is at most 8 x 255 and a pixel's whole
// sum 64 x 255 + 32, so nothing overflows. Four source columns and two destination pixels per
// SSE2 step; the columns clamped at the image's sides and an odd last pixel take plain steps.
void cubicRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst)
{
    constexpr int32_t chunk = 64;
    const IntRect r = clipToLevels(rect, src, dst);
    // Sixteen-byte alignment is needed by the _mm_load_si128 reads below; each destination pixel
    // advances them by 16 bytes (two columns of four uint16), so every load stays aligned.
    alignas(16) uint16_t columns[(2 * chunk + 2) * 4];
    const __m128i zero = _mm_setzero_si128(), rounding = _mm_set1_epi16(32);
    // v + 2v; no overflow is possible because every value here stays below 64 x 255 + 32.
    const auto times3 = [](__m128i v) { return _mm_add_epi16(v, _mm_add_epi16(v, v)); };
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const uint8_t* rows[4] = {components(src.row(std::max(2 * y - 1, 0))), components(src.row(2 * y)),
                                  components(src.row(2 * y + 1)), components(src.row(std::min(2 * y + 2, src.height - 1)))};
        uint8_t* d = components(dst.row(y));
        for (int32_t x0 = r.minX; x0 < r.maxX; x0 += chunk) {
            const int32_t x1 = std::min(x0 + chunk, r.maxX);
            const int32_t firstColumn = 2 * x0 - 1, count = 2 * (x1 - x0) + 2;
            for (int32_t i = 0; i < count;) {
                const int32_t sx = firstColumn + i;
                // The vector step needs four real source columns: sx is -1 for the left-edge
                // column, sx + 4 past width reaches the clamped right edge, and i + 4 past count
                // would write beyond this chunk's columns.
                if (sx >= 0 && sx + 4 <= src.width && i + 4 <= count) {
                    __m128i lo[4], hi[4];
                    for (int j = 0; j < 4; ++j) {
                        // Sixteen bytes are four RGBA8 pixels; the low half widens columns sx and
                        // sx + 1, the high half sx + 2 and sx + 3, stored as 4 x 4 uint16 at
                        // buffer column i.
                        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[j] + 4 * sx));
                        lo[j] = _mm_unpacklo_epi8(bytes, zero);
                        hi[j] = _mm_unpackhi_epi8(bytes, zero);
                    }
                    const auto sum = [&](const __m128i* v) {
                        return _mm_add_epi16(_mm_add_epi16(v[0], v[3]), times3(_mm_add_epi16(v[1], v[2])));
                    };
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + 4 * i), sum(lo));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(columns + 4 * i + 8), sum(hi));
                    i += 4;
                    continue;
                }
                // One column at a time with the edge clamp, for the positions the vector step
                // refuses.
                const int32_t clamped = std::clamp(sx, 0, src.width - 1);
                for (int c = 0; c < 4; ++c) {
                    const int32_t k = 4 * clamped + c;
                    columns[4 * i + c] = uint16_t(rows[0][k] + 3 * (rows[1][k] + rows[2][k]) + rows[3][k]);
                }
                ++i;
            }
            int32_t x = x0;
            // Two pixels per step; l0, l1 and l2 cover buffer columns b .. b + 5 of the two
            // overlapping four-column windows.
            for (; x + 2 <= x1; x += 2) {
                const uint16_t* v = columns + 8 * (x - x0);
                const __m128i l0 = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
                const __m128i l1 = _mm_load_si128(reinterpret_cast<const __m128i*>(v + 8));
                const __m128i l2 = _mm_load_si128(reinterpret_cast<const __m128i*>(v + 16));
                // Pixel x takes columns b .. b + 3, pixel x + 1 columns b + 2 .. b + 5 (b = 2 (x - x0)).
                const __m128i outer = _mm_add_epi16(_mm_unpacklo_epi64(l0, l1), _mm_unpackhi_epi64(l1, l2));
                const __m128i inner = _mm_add_epi16(_mm_unpackhi_epi64(l0, l1), _mm_unpacklo_epi64(l1, l2));
                // Pixel sum = outer + 3 x inner + 32, shifted by 6 as the scalar forms do; the
                // unsigned shift and packus then give bytes 0-255.
                const __m128i pixels = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(outer, times3(inner)), rounding), 6);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 4 * x), _mm_packus_epi16(pixels, pixels));
            }
            // With an odd number of pixels in the chunk the last one reads its four column sums
            // from the buffer plainly.
            if (x < x1) {
                const uint16_t* v = columns + 8 * (x - x0);
                for (int c = 0; c < 4; ++c)
                    d[4 * x + c] = uint8_t((v[c] + 3 * (v[4 + c] + v[8 + c]) + v[12 + c] + 32) >> 6);
            }
        }
    }
}
#endif

// Calls f(destination pixel, the four source pixels) over the clipped rectangle.
template <typename F>
void forEachBlock(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst, F f)
{
    const IntRect r = clipToLevels(rect, src, dst);
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const ColorRGBA8* s0 = src.row(2 * y);
        const ColorRGBA8* s1 = src.row(2 * y + 1);
        ColorRGBA8* d = dst.row(y);
        for (int32_t x = r.minX; x < r.maxX; ++x) {
            // Upper-left, upper-right, lower-left, lower-right of the 2 x 2 source block of
            // destination pixel x.
            const ColorRGBA8 block[4] = {s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]};
            d[x] = f(block);
        }
    }
}

#if defined(__SSE2__)
// Two destination pixels per step over the clipped rectangle's whole pairs: step(a, b) takes the
// four source pixels of the upper and of the lower row and gives the two pixels as eight 16-bit
// channels. Returns where the pairs end.
template <typename Step>
int32_t forEachPairOfBlocks(const IntRect& r, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst, Step step)
{
    // The vector part ends at the last even count of pixels from minX; width is held at 0 or more
    // so an empty rectangle gives end = minX and no steps.
    const int32_t end = r.minX + std::max(r.width(), 0) / 2 * 2;
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const ColorRGBA8* s0 = src.row(2 * y);
        const ColorRGBA8* s1 = src.row(2 * y + 1);
        ColorRGBA8* d = dst.row(y);
        for (int32_t x = r.minX; x < end; x += 2) {
            // Each load takes four source pixels, 2x .. 2x + 3, of one row; step returns eight
            // 16-bit channels and the pack saturates them to the two destination pixels.
            const __m128i channels = step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * x)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * x)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(channels, channels));
        }
    }
    return end;
}
#endif

// Truncation toward zero makes halve(-1) = 0 and halve(-3) = -1; halveDirtyRect clamps negatives
// to 0 afterwards.
int64_t halve(int64_t v)
{
    return v / 2; // truncates toward zero
}

} // namespace

namespace mipmap_reference {

void downsampleBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst)
{
    boxScalar(clipToLevels(rect, src, dst), src, dst, INT32_MIN);
}

void downsampleBoxL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst)
{
    boxScalar(clipToLevels(rect, src, dst), src, dst, INT32_MIN);
}

void downsampleCubicRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst)
{
    cubicDirect(rect, src, dst);
}

void downsampleCubicL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst)
{
    cubicDirect(rect, src, dst);
}

} // namespace mipmap_reference

void downsampleBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst)
{
    const IntRect r = clipToLevels(rect, src, dst);
    // Without SSE2 this stays minX, and boxScalar then does every column.
    int32_t vectorEnd = r.minX;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    vectorEnd = forEachPairOfBlocks(r, src, dst, [&](__m128i a, __m128i b) {
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // lo holds the vertical sums of source pixels 2x and 2x + 1, hi those of 2x + 2 and 2x +
        // 3; adding their 64-bit halves gives the block sums of destination pixels x and x + 1, at
        // most 4 x 255 + 2.
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
        return _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
    });
#endif
    // Continues from vectorEnd so no column is computed twice.
    boxScalar(r, src, dst, vectorEnd);
}

void downsampleBoxL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst)
{
    const IntRect r = clipToLevels(rect, src, dst);
    int32_t vectorEnd = r.minX;
#if defined(__SSE2__)
    // Four destination pixels per step. Sums reach 4 x 65535, so they are formed in 32-bit lanes
    // (each lane holds one horizontal pair) and packed back with a signed bias.
    const __m128i low16 = _mm_set1_epi32(0xFFFF), two = _mm_set1_epi32(2);
    const __m128i bias32 = _mm_set1_epi32(32768), bias16 = _mm_set1_epi16(int16_t(0x8000));
    // Four destination pixels need eight source values from each row, so only multiples of four
    // columns go to the vector loop.
    vectorEnd = r.minX + std::max(r.width(), 0) / 4 * 4;
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        const ColorL16* s0 = src.row(2 * y);
        const ColorL16* s1 = src.row(2 * y + 1);
        ColorL16* d = dst.row(y);
        for (int32_t x = r.minX; x < vectorEnd; x += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * x));
            // Each 32-bit lane holds one horizontal pair; masking and shifting split it into its
            // two 16-bit values and add them.
            const __m128i pairsA = _mm_add_epi32(_mm_and_si128(a, low16), _mm_srli_epi32(a, 16));
            const __m128i pairsB = _mm_add_epi32(_mm_and_si128(b, low16), _mm_srli_epi32(b, 16));
            __m128i sum = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(pairsA, pairsB), two), 2);
            // The mean lies in 0-65535; subtracting 32768 fits it into int16 for the
            // signed-saturating pack, and the xor with 0x8000 restores it, e.g. 65535 becomes
            // 32767, packs to 0x7FFF, and xors back to 0xFFFF.
            sum = _mm_sub_epi32(sum, bias32);
            const __m128i packed = _mm_xor_si128(_mm_packs_epi32(sum, sum), bias16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), packed);
        }
    }
#endif
    boxScalar(r, src, dst, vectorEnd);
}

void downsampleCubicRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst)
{
#if defined(__SSE2__)
    // Both branches compute the same 1-3-3-1 sums; the L16 filter below always takes the scalar
    // cubic.
    cubicRGBA8(rect, src, dst);
#else
    cubic(rect, src, dst);
#endif
}

void downsampleCubicL16(const IntRect& rect, const ImageView<const ColorL16>& src, const ImageViewL16& dst)
{
    cubic(rect, src, dst);
}

void downsampleAlphaBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src, const ImageViewRGBA8& dst)
{
    // Colour is each channel's alpha-weighted mean of the block, alpha the rounded box mean. The
    // weighted sums stay below 2^24, so the float division works on exact values, and the rounded
    // result cannot exceed 255.
    forEachBlock(rect, src, dst, [](const ColorRGBA8* p) {
        uint32_t alphaSum = 0, r = 0, g = 0, b = 0;
        for (int i = 0; i < 4; ++i) {
            alphaSum += p[i].a;
            r += uint32_t(p[i].a) * p[i].r;
            g += uint32_t(p[i].a) * p[i].g;
            b += uint32_t(p[i].a) * p[i].b;
        }
        // A fully transparent block has no weight to divide by and gives all-zero RGBA.
        if (alphaSum == 0)
            return ColorRGBA8{};
        const float s = float(alphaSum);
        return ColorRGBA8{uint8_t(float(r) / s + 0.5f), uint8_t(float(g) / s + 0.5f), uint8_t(float(b) / s + 0.5f),
                          uint8_t((alphaSum + 2) >> 2)};
    });
}

namespace mipmap_reference {

void downsamplePremultipliedBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src,
                                     const ImageViewRGBA8& dst)
{
    forEachBlock(rect, src, dst, [](const ColorRGBA8* p) {
        // Every channel, alpha included, is multiplied by its pixel's alpha, summed over the
        // block, and divided by 1024 with rounding: an opaque block of 200s gives (4 x 255 x 200 +
        // 512) >> 10 = 199.
        uint32_t r = 512, g = 512, b = 512, a = 512;
        for (int i = 0; i < 4; ++i) {
            const uint32_t alpha = p[i].a;
            r += alpha * p[i].r;
            g += alpha * p[i].g;
            b += alpha * p[i].b;
            a += alpha * alpha;
        }
        return ColorRGBA8{uint8_t(r >> 10), uint8_t(g >> 10), uint8_t(b >> 10), uint8_t(a >> 10)};
    });
}

} // namespace mipmap_reference

void downsamplePremultipliedBoxRGBA8(const IntRect& rect, const ImageView<const ColorRGBA8>& src,
                                     const ImageViewRGBA8& dst)
{
    const IntRect r = clipToLevels(rect, src, dst);
    int32_t vectorEnd = r.minX;
#if defined(__SSE2__)
    // Two destination pixels (four source pixels of each row) per step. Each product of a byte and
    // its alpha fits 16 bits; the four of a channel are summed in 32-bit lanes.
    const __m128i zero = _mm_setzero_si128(), rounding = _mm_set1_epi32(512);
    // Copies word 3 (alpha) of each pixel into all four of its words; 255 x 255 fits 16 unsigned
    // bits, and widening with zero reads the low product bits as unsigned.
    const auto weighted = [&](__m128i pixels) { // 16-bit channels of two pixels times their alphas
        const __m128i alphas = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
        return _mm_mullo_epi16(pixels, alphas);
    };
    const auto widened = [&](__m128i products) { // first pixel's four products plus the second's
        return _mm_add_epi32(_mm_unpacklo_epi16(products, zero), _mm_unpackhi_epi16(products, zero));
    };
    // The packed 32-bit sums reach at most (4 x 65025 + 512) >> 10 = 254, so the signed pack never
    // saturates.
    vectorEnd = forEachPairOfBlocks(r, src, dst, [&](__m128i a, __m128i b) {
        const __m128i first = _mm_add_epi32(widened(weighted(_mm_unpacklo_epi8(a, zero))),
                                            widened(weighted(_mm_unpacklo_epi8(b, zero))));
        const __m128i second = _mm_add_epi32(widened(weighted(_mm_unpackhi_epi8(a, zero))),
                                             widened(weighted(_mm_unpackhi_epi8(b, zero))));
        return _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(first, rounding), 10),
                               _mm_srli_epi32(_mm_add_epi32(second, rounding), 10));
    });
#endif
    // The odd last column of each row, or every column without SSE2, goes to the reference form of
    // the same sums.
    if (vectorEnd < r.maxX)
        mipmap_reference::downsamplePremultipliedBoxRGBA8({vectorEnd, r.minY, r.maxX, r.maxY}, src, dst);
}

// Box-like filters read the 2 x 2 block of each destination pixel; the cubic taps reach one
// source pixel further on each side. The result is clamped to the next level unless it came
// out empty.
IntRect halveDirtyRect(const IntRect& rect, MipmapQuality quality, int32_t sourceWidth, int32_t sourceHeight)
{
    int64_t minX, minY, maxX, maxY;
    switch (quality) {
    case MipmapQuality::box:
    case MipmapQuality::alphaWeightedBox:
    case MipmapQuality::premultipliedBox:
        minX = halve(rect.minX);
        minY = halve(rect.minY);
        // A destination pixel x reads source 2x and 2x + 1, so source columns [3, 7) give
        // destination [1, 4).
        maxX = halve(int64_t(rect.maxX) + 1);
        maxY = halve(int64_t(rect.maxY) + 1);
        break;
    case MipmapQuality::cubic:
        // Cubic pixel x reads 2x - 1 .. 2x + 2, widening the reach by one source pixel on each
        // side: [3, 7) gives [1, 4), since pixel 3 reads 5 .. 8.
        minX = halve(int64_t(rect.minX) - 1);
        minY = halve(int64_t(rect.minY) - 1);
        maxX = halve(int64_t(rect.maxX) + 2);
        maxY = halve(int64_t(rect.maxY) + 2);
        break;
    default: std::abort();
    }
    // An empty result is returned as computed, without clamping to the level.
    if (minX == maxX || minY == maxY)
        return {int32_t(minX), int32_t(minY), int32_t(maxX), int32_t(maxY)};
    const int32_t levelW = sourceWidth / 2, levelH = sourceHeight / 2;
    // A source under 2 pixels on either side has an empty next level; this returns a rectangle
    // with zero width or height.
    if (levelW == 0 || levelH == 0)
        return {0, 0, levelW, levelH};
    IntRect out{int32_t(std::max<int64_t>(minX, 0)), int32_t(std::max<int64_t>(minY, 0)),
                int32_t(std::min<int64_t>(maxX, levelW)), int32_t(std::min<int64_t>(maxY, levelH))};
    // When the rectangle lies wholly past the level, the clamps could put max before min; this
    // keeps the width and height at zero instead of negative.
    out.maxX = std::max(out.maxX, out.minX);
    out.maxY = std::max(out.maxY, out.minY);
    return out;
}

} // namespace norix
