#include "graphics/jpeg_transform.h"

#include <algorithm>
#include <utility>

namespace norix {

namespace {

constexpr std::array<JpegCoefficientSpan, 65> makeSpans()
{
    std::array<JpegCoefficientSpan, 65> spans{};
    for (int n = 1; n <= 64; ++n) {
        JpegCoefficientSpan s = spans[n - 1];
        const int row = kJpegZigzag[n - 1] / 8, column = kJpegZigzag[n - 1] % 8;
        s.rowColumns[row] = uint8_t(std::max<int>(s.rowColumns[row], column + 1));
        s.rows = uint8_t(std::max<int>(s.rows, row + 1));
        s.columns = uint8_t(std::max<int>(s.columns, column + 1));
        spans[n] = s;
    }
    return spans;
}
constexpr std::array<JpegCoefficientSpan, 65> kSpans = makeSpans();

uint8_t clampSample(int64_t v)
{
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

// One 8-point inverse DCT (Loeffler, Ligtenberg and Moschytz, 13-bit constants) where only the
// first N inputs can be non-zero; the zero terms fold away at compile time. Widened to 64 bits so
// that hostile coefficients cannot overflow; valid data never comes near 32 bits.
template <int N, typename Get>
inline void idct1d(Get get, int64_t* y)
{
    auto x = [&](int i) -> int64_t { return i < N ? int64_t(get(i)) : 0; };

    int64_t z1 = (x(2) + x(6)) * 4433;
    const int64_t t2 = z1 - x(6) * 15137;
    const int64_t t3 = z1 + x(2) * 6270;
    const int64_t t0 = (x(0) + x(4)) * 8192;
    const int64_t t1 = (x(0) - x(4)) * 8192;
    const int64_t e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;

    const int64_t o0 = x(7), o1 = x(5), o2 = x(3), o3 = x(1);
    z1 = o0 + o3;
    int64_t z2 = o1 + o2, z3 = o0 + o2, z4 = o1 + o3;
    const int64_t z5 = (z3 + z4) * 9633;
    z1 *= -7373;
    z2 *= -20995;
    z3 = z3 * -16069 + z5;
    z4 = z4 * -3196 + z5;
    const int64_t f0 = o0 * 2446 + z1 + z3;
    const int64_t f1 = o1 * 16819 + z2 + z4;
    const int64_t f2 = o2 * 25172 + z2 + z3;
    const int64_t f3 = o3 * 12299 + z1 + z4;

    y[0] = e0 + f3, y[7] = e0 - f3;
    y[1] = e1 + f2, y[6] = e1 - f2;
    y[2] = e2 + f1, y[5] = e2 - f1;
    y[3] = e3 + f0, y[4] = e3 - f0;
}

// Row pass: coefficients of one row -> 8 intermediates with 2 extra fraction bits.
template <int Columns>
void idctRow(const int16_t* row, int32_t* out)
{
    if constexpr (Columns == 0) {
        std::fill(out, out + 8, 0);
    } else if constexpr (Columns == 1) {
        std::fill(out, out + 8, int32_t(row[0]) * 4);
    } else {
        int64_t y[8];
        idct1d<Columns>([&](int i) { return row[i]; }, y);
        for (int i = 0; i < 8; ++i)
            out[i] = int32_t((y[i] + 1024) >> 11); // wraps only on hostile data
    }
}

// Column pass: intermediates of one column -> 8 samples at a stride of 8.
template <int Rows>
void idctColumn(const int32_t* column, uint8_t* out)
{
    if constexpr (Rows == 1) {
        const uint8_t v = clampSample((int64_t(column[0]) + 4112) >> 5);
        for (int i = 0; i < 8; ++i)
            out[i * 8] = v;
    } else {
        int64_t y[8];
        idct1d<Rows>([&](int i) { return column[i * 8]; }, y);
        for (int i = 0; i < 8; ++i)
            out[i * 8] = clampSample((y[i] + 0x2020000) >> 18);
    }
}

using RowFn = void (*)(const int16_t*, int32_t*);
using ColumnFn = void (*)(const int32_t*, uint8_t*);

template <size_t... I>
constexpr std::array<RowFn, sizeof...(I)> rowVariants(std::index_sequence<I...>)
{
    return {&idctRow<int(I)>...};
}
template <size_t... I>
constexpr std::array<ColumnFn, sizeof...(I)> columnVariants(std::index_sequence<I...>)
{
    return {&idctColumn<int(I) + 1>...};
}
constexpr auto kRowVariants = rowVariants(std::make_index_sequence<9>());        // 0..8 columns
constexpr auto kColumnVariants = columnVariants(std::make_index_sequence<8>()); // 1..8 rows

} // namespace

const JpegCoefficientSpan& jpegCoefficientSpan(int lastCount)
{
    return kSpans[std::clamp(lastCount, 0, 64)];
}

void idctBlockDispatch(int lastCount, const int16_t* coefficients, uint8_t* samples)
{
    if (lastCount <= 1) {
        const uint8_t v = clampSample(((int32_t(coefficients[0]) + 4) >> 3) + 128);
        std::fill(samples, samples + 64, v);
        return;
    }
    if (idctBlockSse2(coefficients, samples))
        return;
    const JpegCoefficientSpan& span = jpegCoefficientSpan(lastCount);
    int32_t temp[64] = {};
    for (int r = 0; r < span.rows; ++r)
        kRowVariants[span.rowColumns[r]](coefficients + r * 8, temp + r * 8);
    const ColumnFn column = kColumnVariants[span.rows - 1];
    for (int c = 0; c < 8; ++c)
        column(temp + c, samples + c);
}

void idctReference(const int16_t* coefficients, uint8_t* samples)
{
    int32_t temp[64];
    for (int r = 0; r < 8; ++r) {
        int64_t y[8];
        idct1d<8>([&](int i) { return coefficients[r * 8 + i]; }, y);
        for (int i = 0; i < 8; ++i)
            temp[r * 8 + i] = int32_t((y[i] + 1024) >> 11);
    }
    for (int c = 0; c < 8; ++c) {
        int64_t y[8];
        idct1d<8>([&](int i) { return temp[i * 8 + c]; }, y);
        for (int i = 0; i < 8; ++i)
            samples[i * 8 + c] = clampSample((y[i] + 0x2020000) >> 18);
    }
}

void inverseTransform4x4(const int16_t* coefficients, uint8_t* samples)
{
    if (idctBlockSse2(coefficients, samples))
        return;
    int32_t temp[64] = {};
    for (int r = 0; r < 4; ++r)
        idctRow<4>(coefficients + r * 8, temp + r * 8);
    for (int c = 0; c < 8; ++c)
        idctColumn<4>(temp + c, samples + c);
}

// ---- DCT-domain 2 x 2 upsampling -------------------------------------------------------------
//
// Each 1-D operator maps eight coefficients of one axis to four coefficients of each half:
// A + B for the first (left or top) half, A - B for the second. 10 fraction bits, rounded.

namespace {

inline int32_t descale10(int32_t t)
{
    return (t + 512) >> 10;
}

template <typename Get>
inline void operatorA(Get x, int32_t* out)
{
    out[0] = x(0);
    out[1] = descale10(426 * x(1) + 810 * x(3) - 360 * x(5) + 284 * x(7));
    out[2] = x(4);
    out[3] = descale10(23 * x(1) - 99 * x(3) + 502 * x(5) + 887 * x(7));
}

template <typename Get>
inline void operatorB(Get x, int32_t* out)
{
    out[0] = descale10(928 * x(1) - 325 * x(3) + 218 * x(5) - 184 * x(7));
    out[1] = x(2);
    out[2] = descale10(-75 * x(1) + 526 * x(3) + 787 * x(5) - 383 * x(7));
    out[3] = x(6);
}

// rows/columns: the box of possibly non-zero coefficients; rows and columns outside it are zero,
// which gives the same result as reading them.
void upsampleBox(const int16_t* block, int rows, int columns, int16_t (*quadrants)[64])
{
    // Horizontal stage: ha[v][i], hb[v][i] for each coefficient row v.
    int32_t ha[8][4] = {}, hb[8][4] = {};
    for (int v = 0; v < rows; ++v) {
        auto x = [&](int u) { return u < columns ? int32_t(block[v * 8 + u]) : 0; };
        operatorA(x, ha[v]);
        operatorB(x, hb[v]);
    }
    // Vertical stage per horizontal frequency i; results indexed [i][j], j = vertical frequency.
    int32_t p[4][4], q[4][4], r[4][4], s[4][4];
    for (int i = 0; i < 4; ++i) {
        operatorA([&](int v) { return ha[v][i]; }, p[i]);
        operatorB([&](int v) { return ha[v][i]; }, q[i]);
        operatorA([&](int v) { return hb[v][i]; }, r[i]);
        operatorB([&](int v) { return hb[v][i]; }, s[i]);
    }
    for (int k = 0; k < 4; ++k)
        std::fill(quadrants[k], quadrants[k] + 64, int16_t(0));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const int32_t a = p[i][j] + q[i][j], b = p[i][j] - q[i][j];
            const int32_t c = r[i][j] + s[i][j], d = r[i][j] - s[i][j];
            quadrants[0][j * 8 + i] = int16_t(a + c);
            quadrants[1][j * 8 + i] = int16_t(a - c);
            quadrants[2][j * 8 + i] = int16_t(b + d);
            quadrants[3][j * 8 + i] = int16_t(b - d);
        }
    }
}

} // namespace

void upsampleChroma(const int16_t* block, int lastCount, int16_t (*quadrants)[64])
{
    const JpegCoefficientSpan& span = jpegCoefficientSpan(std::max(lastCount, 1));
    upsampleBox(block, span.rows, span.columns, quadrants);
}

void upsampleChromaReference(const int16_t* block, int16_t (*quadrants)[64])
{
    upsampleBox(block, 8, 8, quadrants);
}

// ---- Colour ----------------------------------------------------------------------------------

void jpegYccToRgba8Scalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* rgba)
{
    for (int x = 0; x < 8; ++x)
        jpegYccToRgba(y[x], cb[x], cr[x], rgba + x * 4);
}

void jpegRgbToRgba8(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* rgba)
{
    for (int x = 0; x < 8; ++x, rgba += 4) {
        rgba[0] = r[x];
        rgba[1] = g[x];
        rgba[2] = b[x];
        rgba[3] = 255;
    }
}

} // namespace norix
