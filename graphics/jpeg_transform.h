#pragma once
// Integer inverse DCT, DCT-domain chroma upsampling and YCbCr-to-RGB conversion of the JPEG
// decoder. Coefficient blocks are 64 int16 in natural order (row = vertical frequency) with a
// last-coefficient count n (1-64): how many leading zigzag positions may be non-zero. Every
// shortcut taken on n computes exactly what the full transform computes with the rest as zero.
//
// Threads: any; the tables are constant.
#include <array>
#include <cstdint>

namespace norix {

// Natural index of each zigzag position.
inline constexpr std::array<uint8_t, 64> kJpegZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// What the first n zigzag positions reach, for n = 0..64.
struct JpegCoefficientSpan {
    uint8_t rowColumns[8]; // per row: 1 + the last column in use, 0 when none
    uint8_t rows;          // 1 + the last row in use
    uint8_t columns;       // 1 + the last column in use over all rows
};
const JpegCoefficientSpan& jpegCoefficientSpan(int lastCount);

// Inverse transform of one block into 8 x 8 samples (rows of 8 bytes), 13-bit fixed point with
// +128 level shift and clamping; reads only the first lastCount zigzag positions.
void idctBlockDispatch(int lastCount, const int16_t* coefficients, uint8_t* samples);

// The same over all 64 coefficients, written plainly: the reference the shortcuts are held to.
void idctReference(const int16_t* coefficients, uint8_t* samples);

// The full transform with SSE2, equal to idctReference on every block it takes. It refuses (false,
// nothing written) blocks whose coefficients or intermediates exceed its 32-bit arithmetic
// (only hostile data has them), and every block on targets without SSE2.
bool idctBlockSse2(const int16_t* coefficients, uint8_t* samples);

// Inverse transform of a block whose coefficients lie in the low 4 x 4 (upsampled chroma).
void inverseTransform4x4(const int16_t* coefficients, uint8_t* samples);

// Turns one chroma block into the coefficient blocks of the four 8 x 8 sample blocks it covers
// when upsampled 2 x 2: top-left, top-right, bottom-left, bottom-right. Only their low 4 x 4 can
// be non-zero. Reads only the box of the first lastCount zigzag positions.
void upsampleChroma(const int16_t* block, int lastCount, int16_t (*quadrants)[64]);

// The same over all 64 coefficients, without the box shortcut.
void upsampleChromaReference(const int16_t* block, int16_t (*quadrants)[64]);

// Fixed-point YCbCr terms by chroma sample, 16 fraction bits where not rounded away.
struct JpegColourTables {
    int32_t redFromCr[256], blueFromCb[256], greenFromCr[256], greenFromCb[256];
};

constexpr JpegColourTables makeJpegColourTables()
{
    JpegColourTables t{};
    for (int c = 0; c < 256; ++c) {
        const int32_t k = c - 128;
        t.redFromCr[c] = (91881 * k + 32768) >> 16;
        t.blueFromCb[c] = (116130 * k + 32768) >> 16;
        t.greenFromCr[c] = -46802 * k;
        t.greenFromCb[c] = -22554 * k + 32768;
    }
    return t;
}
inline constexpr JpegColourTables kJpegColour = makeJpegColourTables();

inline uint8_t jpegClampSample(int32_t v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// YCbCr (JFIF, full range) to R, G, B, 255.
inline void jpegYccToRgba(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* rgba)
{
    rgba[0] = jpegClampSample(y + kJpegColour.redFromCr[cr]);
    rgba[1] = jpegClampSample(y + ((kJpegColour.greenFromCr[cr] + kJpegColour.greenFromCb[cb]) >> 16));
    rgba[2] = jpegClampSample(y + kJpegColour.blueFromCb[cb]);
    rgba[3] = 255;
}

// Eight pixels from three planes of eight samples each into 32 bytes of R, G, B, 255.
using JpegPixelsFn8 = void (*)(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* rgba);

// jpegYccToRgba on eight pixels; with SSE2 eight at once, to the same bytes.
void jpegYccToRgba8(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba);
void jpegYccToRgba8Scalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba);
void jpegRgbToRgba8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* rgba);

} // namespace norix
