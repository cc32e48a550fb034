// SSE2 kernels of the JPEG decoder, each equal to its scalar form in graphics/jpeg_transform.cpp.
//
// Inverse DCT: the same transform as idctReference, eight rows or columns at a time in 32-bit
// lanes, with the intermediates between the passes held as int16.
//
// The algorithm's terms are regrouped so that every multiply is a pmaddwd of two inputs by two
// constants (integer arithmetic, so the regrouping changes nothing):
//   even part  t0 = 8192 (x0 + x4), t1 = 8192 (x0 - x4), t3 = 10703 x2 + 4433 x6,
//              t2 = 4433 x2 - 10704 x6
//   odd part   f0 = 2260 x1 - 6436 x3 + 9633 x5 - 11363 x7, f1 = 6437 x1 - 11362 x3 + 2261 x5 + 9633 x7,
//              f2 = 9633 x1 - 2259 x3 - 11362 x5 - 6436 x7, f3 = 11363 x1 + 9633 x3 + 6437 x5 + 2260 x7
// With every coefficient within +-8191 and every intermediate within int16, no sum leaves int32
// and the result equals the reference exactly; other blocks (only hostile data makes them) are
// refused, and the caller runs the scalar transform.
#include "graphics/jpeg_transform.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace norix {

namespace {

struct Lanes {
    __m128i lo, hi; // 32-bit results of lanes 0-3 and 4-7
};

inline __m128i pairConstant(int16_t first, int16_t second)
{
    return _mm_set1_epi32(int32_t(uint16_t(first)) | int32_t(uint32_t(uint16_t(second)) << 16));
}

// first x a + second x b per lane, for interleaved (a, b) pairs of all eight lanes.
inline Lanes multiplyPairs(__m128i pairsLo, __m128i pairsHi, __m128i constants)
{
    return {_mm_madd_epi16(pairsLo, constants), _mm_madd_epi16(pairsHi, constants)};
}

inline Lanes operator+(Lanes a, Lanes b)
{
    return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}

inline Lanes operator-(Lanes a, Lanes b)
{
    return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
}

// One 8-point inverse DCT per lane: x[i] holds input i of all eight lanes.
inline void transform8(const __m128i* x, Lanes* y)
{
    const __m128i x04lo = _mm_unpacklo_epi16(x[0], x[4]), x04hi = _mm_unpackhi_epi16(x[0], x[4]);
    const __m128i x26lo = _mm_unpacklo_epi16(x[2], x[6]), x26hi = _mm_unpackhi_epi16(x[2], x[6]);
    const __m128i x13lo = _mm_unpacklo_epi16(x[1], x[3]), x13hi = _mm_unpackhi_epi16(x[1], x[3]);
    const __m128i x57lo = _mm_unpacklo_epi16(x[5], x[7]), x57hi = _mm_unpackhi_epi16(x[5], x[7]);

    const Lanes t0 = multiplyPairs(x04lo, x04hi, pairConstant(8192, 8192));
    const Lanes t1 = multiplyPairs(x04lo, x04hi, pairConstant(8192, -8192));
    const Lanes t3 = multiplyPairs(x26lo, x26hi, pairConstant(10703, 4433));
    const Lanes t2 = multiplyPairs(x26lo, x26hi, pairConstant(4433, -10704));
    const Lanes e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;

    const Lanes f0 = multiplyPairs(x13lo, x13hi, pairConstant(2260, -6436))
                     + multiplyPairs(x57lo, x57hi, pairConstant(9633, -11363));
    const Lanes f1 = multiplyPairs(x13lo, x13hi, pairConstant(6437, -11362))
                     + multiplyPairs(x57lo, x57hi, pairConstant(2261, 9633));
    const Lanes f2 = multiplyPairs(x13lo, x13hi, pairConstant(9633, -2259))
                     + multiplyPairs(x57lo, x57hi, pairConstant(-11362, -6436));
    const Lanes f3 = multiplyPairs(x13lo, x13hi, pairConstant(11363, 9633))
                     + multiplyPairs(x57lo, x57hi, pairConstant(6437, 2260));

    y[0] = e0 + f3, y[7] = e0 - f3;
    y[1] = e1 + f2, y[6] = e1 - f2;
    y[2] = e2 + f1, y[5] = e2 - f1;
    y[3] = e3 + f0, y[4] = e3 - f0;
}

inline void transpose8x8(__m128i* r)
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

// |v| per lane for the range checks (one less for negative v, which the bounds allow for).
inline __m128i magnitude16(__m128i v)
{
    return _mm_xor_si128(v, _mm_srai_epi16(v, 15));
}

inline __m128i magnitude32(__m128i v)
{
    return _mm_xor_si128(v, _mm_srai_epi32(v, 31));
}

} // namespace

bool idctBlockSse2(const int16_t* coefficients, uint8_t* samples)
{
    __m128i v[8];
    __m128i largest = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + r * 8));
        largest = _mm_or_si128(largest, magnitude16(v[r]));
    }
    if (_mm_movemask_epi8(_mm_cmpgt_epi16(largest, _mm_set1_epi16(8191))) != 0)
        return false;

    // Rows: lane r of input i is coefficient (r, i); outputs descaled by 11 bits.
    transpose8x8(v);
    Lanes y[8];
    transform8(v, y);
    const __m128i rowRounding = _mm_set1_epi32(1024);
    __m128i wide = _mm_setzero_si128();
    for (int i = 0; i < 8; ++i) {
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(y[i].lo, rowRounding), 11);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(y[i].hi, rowRounding), 11);
        wide = _mm_or_si128(wide, _mm_or_si128(magnitude32(lo), magnitude32(hi)));
        v[i] = _mm_packs_epi32(lo, hi); // v[i] lane r = intermediate (r, i)
    }
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(wide, _mm_set1_epi32(32767))) != 0)
        return false;

    // Columns: lane c of input j is intermediate (j, c); outputs descaled by 18 bits around 128.
    transpose8x8(v);
    transform8(v, y);
    const __m128i columnRounding = _mm_set1_epi32(0x2020000);
    for (int i = 0; i < 8; ++i) {
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(y[i].lo, columnRounding), 18);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(y[i].hi, columnRounding), 18);
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(samples + i * 8), _mm_packus_epi16(words, words));
    }
    return true;
}

// The colour tables' terms split so that every factor fits int16 (k = chroma - 128):
//   (91881 k + 32768) >> 16 = k + ((26345 k + 32768) >> 16)
//   (116130 k + 32768) >> 16 = 2k + ((-14942 k + 32768) >> 16)
//   (-46802 kr - 22554 kb + 32768) >> 16 = -kr + ((18734 kr - 22554 kb + 32768) >> 16)
// and each remainder is one pmaddwd. The pack to bytes is the clamp to 0-255.
void jpegYccToRgba8(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba)
{
    const __m128i zero = _mm_setzero_si128();
    auto load8 = [&](const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    const __m128i luma = load8(y);
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i kb = _mm_sub_epi16(load8(cb), bias), kr = _mm_sub_epi16(load8(cr), bias);
    auto fraction = [](__m128i pairsLo, __m128i pairsHi, __m128i constants, __m128i rounding) {
        const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairsLo, constants), rounding), 16);
        const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairsHi, constants), rounding), 16);
        return _mm_packs_epi32(lo, hi);
    };
    const __m128i two = _mm_set1_epi16(2), noRounding = _mm_setzero_si128(), rounding = _mm_set1_epi32(32768);
    // (k, 2) pairs times (factor, 16384) carry the rounding 32768 inside the pmaddwd.
    const __m128i red = fraction(_mm_unpacklo_epi16(kr, two), _mm_unpackhi_epi16(kr, two),
                                 pairConstant(26345, 16384), noRounding);
    const __m128i blue = fraction(_mm_unpacklo_epi16(kb, two), _mm_unpackhi_epi16(kb, two),
                                  pairConstant(-14942, 16384), noRounding);
    const __m128i green = fraction(_mm_unpacklo_epi16(kr, kb), _mm_unpackhi_epi16(kr, kb),
                                   pairConstant(18734, -22554), rounding);
    const __m128i r = _mm_add_epi16(_mm_add_epi16(luma, kr), red);
    const __m128i g = _mm_add_epi16(_mm_sub_epi16(luma, kr), green);
    const __m128i b = _mm_add_epi16(_mm_add_epi16(luma, _mm_add_epi16(kb, kb)), blue);
    const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_packus_epi16(g, g));
    const __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba + 16), _mm_unpackhi_epi16(rg, ba));
}

} // namespace norix

#else

namespace norix {

bool idctBlockSse2(const int16_t*, uint8_t*)
{
    return false;
}

void jpegYccToRgba8(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba)
{
    jpegYccToRgba8Scalar(y, cb, cr, rgba);
}

} // namespace norix

#endif
