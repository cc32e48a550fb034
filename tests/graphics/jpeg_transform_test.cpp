/*
 * Tests the JPEG inverse transforms, chroma upsampling and colour conversion by comparing each
 * fast path with a slower reference on the same input. idctBlockDispatch is checked against
 * idctReference for every count of leading zigzag coefficients. The SSE2 transform and the 4x4
 * transform are checked against the full one, upsampleChroma against upsampleChromaReference, and
 * the eight-pixel colour converter against the scalar one. Random blocks come from mt19937
 * generators with fixed seeds, so a failing case repeats on every run.
 */
#include "graphics/jpeg_transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <cstring>
#include <random>

namespace norix {
namespace {

using Block = std::array<int16_t, 64>;
using Samples = std::array<uint8_t, 64>;

// Returns the samples by value so tests can compare whole 64-byte blocks with EXPECT_EQ. lastCount
// is passed through unchanged, and every caller here gives a count that covers all the block's
// nonzero coefficients in zigzag order.
Samples idct(int lastCount, const Block& block)
{
    Samples s;
    idctBlockDispatch(lastCount, block.data(), s.data());
    return s;
}

// Keeps the first n zigzag positions of a block and clears the rest.
Block firstInZigzag(const Block& full, int n)
{
    // Value-initialised, so every position from zigzag index n onward stays zero. kJpegZigzag[k]
    // is used both to read and to write, so each kept coefficient stays at its own row-major
    // index.
    Block b{};
    for (int k = 0; k < n; ++k)
        b[kJpegZigzag[k]] = full[kJpegZigzag[k]];
    return b;
}

TEST(JpegTransform, DcOnlyBlocksAreFlat)
{
    // Each pair is a DC value and the flat sample it must give. For example, 80 gives 128 + 80 / 8
    // = 138, and 1016 gives 128 + 127 = 255. The int16 extremes check that the result clamps to 0
    // and 255 instead of wrapping.
    const std::pair<int16_t, uint8_t> cases[] = {{0, 128}, {80, 138}, {-1024, 0}, {1016, 255}, {-32768, 0}, {32767, 255}};
    for (const auto& [dc, expected] : cases) {
        Block b{};
        b[0] = dc;
        Samples flat;
        flat.fill(expected);
        // The count-1 path and the reference must both give the flat block, so a DC-only shortcut
        // cannot drift from the full transform.
        EXPECT_EQ(idct(1, b), flat) << dc;
        Samples reference;
        idctReference(b.data(), reference.data());
        EXPECT_EQ(reference, flat) << dc;
    }
}

TEST(JpegTransform, EveryShortcutEqualsTheFullTransform)
{
    std::mt19937 random(7);
    // Typical magnitudes, and the whole int16 range that only corrupt data reaches.
    for (const int range : {64, 1024, 32767}) {
        std::uniform_int_distribution<int> value(-range, range);
        for (int trial = 0; trial < 40; ++trial) {
            Block full;
            for (int16_t& c : full)
                c = int16_t(value(random));
            // The same random block is truncated at every zigzag length from 1 to 64. Each case
            // the count can select is therefore compared with the reference on related data.
            // ASSERT stops at the first mismatch instead of reporting thousands of them.
            for (int n = 1; n <= 64; ++n) {
                const Block b = firstInZigzag(full, n);
                Samples reference;
                idctReference(b.data(), reference.data());
                ASSERT_EQ(idct(n, b), reference) << "n " << n << " range " << range;
            }
        }
    }
}

// Coefficients of an 8 x 8 block of samples (forward DCT as an encoder computes it, rounded).
Block forwardDct(const Samples& samples)
{
    // A floating-point forward DCT with a 128 level shift, a 1/sqrt2 factor on zero frequencies,
    // an overall divide by 4 and lround. For an all-255 block the DC is 64 * 127 / 8 = 1016, so
    // every output fits int16.
    Block b{};
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += (samples[y * 8 + x] - 128.0) * std::cos((2 * x + 1) * u * std::numbers::pi / 16)
                           * std::cos((2 * y + 1) * v * std::numbers::pi / 16);
            const double scale = (u ? 1.0 : (1 / std::numbers::sqrt2)) * (v ? 1.0 : (1 / std::numbers::sqrt2)) / 4;
            b[v * 8 + u] = int16_t(std::lround(sum * scale));
        }
    return b;
}

TEST(JpegTransform, Sse2TransformEqualsTheReference)
{
    std::mt19937 random(19);
    auto check = [](const Block& b, bool mustTake, const char* what) {
        // 16 bytes of 0xA5 on each side of the 64-byte output catch writes outside the block,
        // whether or not the SSE2 path ran.
        uint8_t guarded[64 + 32];
        std::memset(guarded, 0xA5, sizeof guarded);
        // The return value says whether the SSE2 path produced the samples. On false the test
        // compares only the guard bytes.
        const bool taken = idctBlockSse2(b.data(), guarded + 16);
#if defined(__SSE2__)
        // SSE2 builds must accept every block flagged mustTake. Other builds must refuse every
        // block.
        if (mustTake) {
            EXPECT_TRUE(taken) << what;
        }
#else
        (void)mustTake;
        EXPECT_FALSE(taken);
#endif
        // Guards are bytes 0 to 15 and 80 to 95. The output occupies 16 to 79.
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(guarded[i] == 0xA5 && guarded[80 + i] == 0xA5) << what;
        if (taken) {
            Samples reference;
            idctReference(b.data(), reference.data());
            ASSERT_EQ(0, std::memcmp(guarded + 16, reference.data(), 64)) << what;
        }
    };
    // Blocks of real samples, the harshest being full-scale patterns: the transform must take them.
    std::uniform_int_distribution<int> sample(0, 255), coin(0, 1);
    for (int trial = 0; trial < 200; ++trial) {
        Samples s;
        for (uint8_t& v : s)
            v = uint8_t(trial % 2 ? sample(random) : 255 * coin(random));
        check(forwardDct(s), true, "samples");
    }
    // Any coefficients: taken or refused, never different.
    for (const int range : {64, 2047, 8191, 8192, 32767}) {
        std::uniform_int_distribution<int> value(-range, range);
        for (int trial = 0; trial < 200; ++trial) {
            Block b;
            for (int16_t& c : b)
                c = int16_t(value(random));
            // Only the range-64 blocks must be accepted. The larger ranges may be refused, but any
            // block that is taken must match the reference exactly.
            check(b, range <= 64, "random");
        }
    }
}

TEST(JpegTransform, LowFrequencyTransformEqualsTheFullOne)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(-2000, 2000);
    for (int trial = 0; trial < 50; ++trial) {
        // Only the top-left 4x4 coefficients are set, which is the input inverseTransform4x4
        // handles. Its output must equal the full 8x8 reference bit for bit.
        Block b{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                b[r * 8 + c] = int16_t(value(random));
        Samples low, reference;
        inverseTransform4x4(b.data(), low.data());
        idctReference(b.data(), reference.data());
        ASSERT_EQ(low, reference);
    }
}

TEST(JpegTransform, UpsamplingSplitsOneCoefficientAsExpected)
{
    // upsampleChroma writes four 8x8 coefficient blocks. The checks below show they are ordered
    // top-left, top-right, bottom-left, bottom-right.
    int16_t quadrants[4][64];
    Block b{};
    b[1] = 100; // X[0][1]: first horizontal frequency
    upsampleChroma(b.data(), 2, quadrants);
    // One horizontal coefficient spreads into the first four horizontal frequencies of every
    // quadrant. The odd terms (91 and -7) change sign between the left and right halves, and the
    // even terms (42 and 2) do not.
    const int16_t left[4] = {91, 42, -7, 2}, right[4] = {-91, 42, 7, 2};
    for (int q = 0; q < 4; ++q) {
        const int16_t* expected = (q == 0 || q == 2) ? left : right;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(quadrants[q][i], i < 4 ? expected[i] : 0) << "quadrant " << q << " index " << i;
    }
    b = {};
    b[8] = 100; // X[1][0]: first vertical frequency
    upsampleChroma(b.data(), 3, quadrants);
    for (int q = 0; q < 4; ++q) {
        const int16_t* expected = q < 2 ? left : right;
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(quadrants[q][i], i % 8 == 0 && i < 32 ? expected[i / 8] : 0) << "quadrant " << q << " index " << i;
    }
}

TEST(JpegTransform, UpsampledDcGivesTheSameFlatBlocks)
{
    // Each quadrant, after the 4x4 transform, must equal the flat block of the original DC.
    // Upsampling therefore keeps a flat area at the same level.
    for (const int16_t dc : {-1024, -300, 0, 57, 800}) {
        Block b{};
        b[0] = dc;
        int16_t quadrants[4][64];
        upsampleChroma(b.data(), 1, quadrants);
        const Samples flat = idct(1, b);
        for (auto& quadrant : quadrants) {
            Samples s;
            inverseTransform4x4(quadrant, s.data());
            EXPECT_EQ(s, flat) << dc;
        }
    }
}

TEST(JpegTransform, UpsamplingBoxesEqualTheFullComputation)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(-1500, 1500);
    for (int trial = 0; trial < 30; ++trial) {
        Block full;
        for (int16_t& c : full)
            c = int16_t(value(random));
        for (int n = 1; n <= 64; ++n) {
            const Block b = firstInZigzag(full, n);
            int16_t boxed[4][64], reference[4][64];
            // For every truncation length the fast and reference upsamplers must give
            // byte-identical arrays for all four quadrants.
            upsampleChroma(b.data(), n, boxed);
            upsampleChromaReference(b.data(), reference);
            ASSERT_EQ(0, std::memcmp(boxed, reference, sizeof boxed)) << "n " << n;
        }
    }
}

TEST(JpegTransform, ColourConversion)
{
    struct Case {
        uint8_t y, cb, cr;
        std::array<uint8_t, 4> rgba;
    };
    // Neutral chroma (128, 128) gives grey equal to Y, and alpha is 255 in every case.
    const Case cases[] = {
        {128, 128, 128, {128, 128, 128, 255}}, {255, 128, 128, {255, 255, 255, 255}},
        {0, 128, 128, {0, 0, 0, 255}},         {128, 128, 255, {255, 37, 128, 255}},
        {128, 255, 128, {128, 84, 255, 255}},  {0, 0, 0, {0, 135, 0, 255}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> rgba;
        jpegYccToRgba(c.y, c.cb, c.cr, rgba.data());
        EXPECT_EQ(rgba, c.rgba) << int(c.y) << "," << int(c.cb) << "," << int(c.cr);
    }
}

TEST(JpegTransform, EightPixelColourConversionEqualsThePixelOne)
{
    // Every luma and chroma value, with a different chroma pair in each of the eight lanes.
    for (int cb = 0; cb < 256; ++cb) {
        for (int cr = 0; cr < 256; cr += 8) {
            for (int y = 0; y < 256; y += 8) {
                uint8_t luma[8], blue[8], red[8];
                for (int i = 0; i < 8; ++i) {
                    luma[i] = uint8_t(y + i);
                    blue[i] = uint8_t(cb);
                    red[i] = uint8_t(cr + i);
                }
                uint8_t fast[32], scalar[32];
                jpegYccToRgba8(luma, blue, red, fast);
                jpegYccToRgba8Scalar(luma, blue, red, scalar);
                ASSERT_EQ(0, std::memcmp(fast, scalar, 32)) << y << " " << cb << " " << cr;
            }
        }
    }
}

} // namespace
} // namespace norix
