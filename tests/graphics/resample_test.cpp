/*
 * Tests the resampling core. makeResizeContext plans a resize, computeResizeMemory gives the
 * scratch size it needs, and resizeWithMemory runs it in caller-supplied scratch, returning 1 on
 * success and 0 when it refuses. CoreResize runs that sequence once and keeps the context, so
 * tests can read the per-axis contributor and coefficient tables afterwards. The tests cover
 * memory figures, rejection, box weights, alpha with integer and float samples, clamping, the sRGB
 * tables, a size and filter sweep, and edge modes across sample types.
 */
#include "graphics/resample.h"
#include "graphics/srgb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace norix;

namespace {

// One resize through the core with its own scratch block (kept for inspection of the tables).
struct CoreResize {
    ResizeContext context;
    std::vector<uint32_t> scratch; // 4-byte aligned
    int32_t result = 0;

    CoreResize(int32_t inW, int32_t inH, int32_t outW, int32_t outH, int32_t channels, ResizeFilter filter,
               const void* in, void* out, ResizeSampleType type, ResizeColorSpace space = ResizeColorSpace::linear,
               int32_t alpha = -1, ResizeEdge edge = ResizeEdge::clamp)
        : context(makeResizeContext(inW, inH, outW, outH, channels, filter))
    {
        const uint32_t need = computeResizeMemory(context);
        // need / 4 + 1 words always holds at least need bytes. For example, need 10 gives 3 words,
        // which is 12 bytes.
        scratch.resize(need / 4 + 1);
        // The same edge mode is passed for both axes.
        result = resizeWithMemory(context, in, 0, out, 0, alpha, 0, type, edge, edge, space, scratch.data(), need);
    }
};

} // namespace

TEST(ResampleCore, MemoryNeeds)
{
    ResizeContext down = makeResizeContext(100, 100, 50, 50, 4, ResizeFilter::lanczos3);
    // The total is the parts plus the tables of both axes: 2*(896+2688) + 1792 + 800 + 10400 + 0 =
    // 20160. Each ring entry is 10400 / 13 = 800 bytes, which is 50 output pixels * 4 channels * 4
    // bytes.
    EXPECT_EQ(computeResizeMemory(down), 20160u);
    EXPECT_EQ(down.contributorBytes[0], 896u);
    EXPECT_EQ(down.coefficientBytes[0], 2688u);
    EXPECT_EQ(down.decodeBytes, 1792u);
    EXPECT_EQ(down.horizontalBufferBytes, 800u);
    EXPECT_EQ(down.ringEntryCount, 13);
    EXPECT_EQ(down.ringBytes, 10400u);
    EXPECT_EQ(down.encodeBytes, 0u);

    ResizeContext up = makeResizeContext(50, 50, 100, 100, 4, ResizeFilter::catmullRom);
    // Upsampling totals 2*(800+1600) + 864 + 8000 + 1600 = 15264. The encode buffer of 1600 bytes
    // equals 100 pixels * 4 channels * 4 bytes, and there is no horizontal buffer.
    EXPECT_EQ(computeResizeMemory(up), 15264u);
    EXPECT_EQ(up.contributorBytes[1], 800u);
    EXPECT_EQ(up.coefficientBytes[1], 1600u);
    EXPECT_EQ(up.decodeBytes, 864u);
    EXPECT_EQ(up.ringBytes, 8000u);
    EXPECT_EQ(up.encodeBytes, 1600u);
    EXPECT_EQ(up.horizontalBufferBytes, 0u);

    // Scale exactly 1 takes the downsampling path.
    ResizeContext same = makeResizeContext(37, 20, 37, 20, 1, ResizeFilter::lanczos3);
    ASSERT_GT(computeResizeMemory(same), 0u);
    EXPECT_FALSE(same.horizontal.upsample);
    // At scale 1, lanczos3 spans 6 pixels with a margin of 3, so the contributors cover 37 + 2*3 =
    // 43 positions.
    EXPECT_EQ(same.horizontal.filterPixelWidth, 6);
    EXPECT_EQ(same.horizontal.margin, 3);
    EXPECT_EQ(same.horizontal.coefficientWidth, 6);
    EXPECT_EQ(same.horizontal.contributorCount, 43);
}

TEST(ResampleCore, RejectsBadRequestsWithoutTouchingMemory)
{
    struct Case {
        int32_t w, h, channels, filter, alpha, sampleType, edge, space;
    };
    // Each case puts one argument out of range. The cases are zero width, negative height, 0 or 5
    // channels, filter 10 or -1, alpha 2 with two channels, alpha -2, sample type 4, edge 0 or 5,
    // and colour space 2.
    const Case cases[] = {
        {0, 4, 1, 1, -1, 0, 1, 0},  {4, -1, 1, 1, -1, 0, 1, 0}, {4, 4, 0, 1, -1, 0, 1, 0},
        {4, 4, 5, 1, -1, 0, 1, 0},  {4, 4, 1, 10, -1, 0, 1, 0}, {4, 4, 1, -1, -1, 0, 1, 0},
        {4, 4, 2, 1, 2, 0, 1, 0},   {4, 4, 2, 1, -2, 0, 1, 0},  {4, 4, 1, 1, -1, 4, 1, 0},
        {4, 4, 1, 1, -1, 0, 0, 0},  {4, 4, 1, 1, -1, 0, 5, 0},  {4, 4, 1, 1, -1, 0, 1, 2},
    };
    // The fill patterns 0xEE (output) and 0xAB (scratch) show whether anything was written.
    std::vector<uint8_t> in(4 * 4 * 8, 7), out(8 * 8 * 8, 0xEE);
    for (const Case& c : cases) {
        ResizeContext context = makeResizeContext(c.w, c.h, 8, 8, c.channels, ResizeFilter(c.filter));
        std::vector<uint8_t> scratch(1 << 16, 0xAB);
        const int32_t result = resizeWithMemory(context, in.data(), 0, out.data(), 0, c.alpha, 0,
                                                ResizeSampleType(c.sampleType), ResizeEdge(c.edge), ResizeEdge(c.edge),
                                                ResizeColorSpace(c.space), scratch.data(), scratch.size());
        EXPECT_EQ(result, 0) << c.w << " " << c.channels << " " << c.filter << " " << c.alpha;
        EXPECT_EQ(scratch[0], 0xAB);
        EXPECT_EQ(out[0], 0xEE);
    }

    // One byte short of the need: nothing happens.
    ResizeContext context = makeResizeContext(4, 4, 8, 8, 1, ResizeFilter::lanczos3);
    const uint32_t need = computeResizeMemory(context);
    std::vector<uint8_t> scratch(need, 0xAB);
    EXPECT_EQ(resizeWithMemory(context, in.data(), 0, out.data(), 0, -1, 0, ResizeSampleType::uint8, ResizeEdge::clamp,
                               ResizeEdge::clamp, ResizeColorSpace::linear, scratch.data(), need - 1),
              0);
    EXPECT_EQ(scratch[0], 0xAB);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(resizeWithMemory(context, in.data(), 0, out.data(), 0, -1, 0, ResizeSampleType::uint8, ResizeEdge::clamp,
                               ResizeEdge::clamp, ResizeColorSpace::linear, nullptr, need),
              0);
}

TEST(ResampleCore, BoxHalvingIsThePairMean)
{
    const float in[8] = {0.0f, 1.0f, 0.25f, 0.75f, 10.0f, 20.0f, -4.0f, 4.0f};
    float out[4] = {};
    // Box halving averages each pair: (0+1)/2, (0.25+0.75)/2, (10+20)/2 and (-4+4)/2.
    CoreResize r(8, 1, 4, 1, 1, ResizeFilter::box, in, out, ResizeSampleType::float32);
    ASSERT_EQ(r.result, 1);
    const float expected[4] = {0.5f, 0.5f, 15.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
    const ResizeAxis& h = r.context.horizontal;
    // The first and last horizontal contributors are empty ranges (last below first). The weights
    // for contributor 1 start with 0.5.
    EXPECT_LT(h.contributors[0].last, h.contributors[0].first);
    EXPECT_LT(h.contributors[h.contributorCount - 1].last, h.contributors[h.contributorCount - 1].first);
    EXPECT_FLOAT_EQ(h.coefficients[1 * h.coefficientWidth], 0.5f);
}

TEST(ResampleCore, TransparentPixelsKeepTheirColourWithIntegerSamples)
{
    // Every input pixel is (200, 100, 50) with alpha 0. With alpha channel 3 and 8-bit samples,
    // each output pixel must come back with that exact colour.
    std::vector<uint8_t> in(6 * 5 * 4), out(3 * 4 * 4);
    for (size_t i = 0; i < in.size(); i += 4) {
        in[i] = 200;
        in[i + 1] = 100;
        in[i + 2] = 50;
        in[i + 3] = 0;
    }
    CoreResize r(6, 5, 3, 4, 4, ResizeFilter::lanczos3, in.data(), out.data(), ResizeSampleType::uint8,
                 ResizeColorSpace::srgb, 3);
    ASSERT_EQ(r.result, 1);
    for (size_t i = 0; i < out.size(); i += 4) {
        EXPECT_EQ(out[i], 200);
        EXPECT_EQ(out[i + 1], 100);
        EXPECT_EQ(out[i + 2], 50);
        EXPECT_EQ(out[i + 3], 0);
    }

    std::vector<float> fin(6 * 5 * 4, 0.5f), fout(3 * 4 * 4, 9.0f);
    for (size_t i = 3; i < fin.size(); i += 4)
        fin[i] = 0.0f;
    CoreResize f(6, 5, 3, 4, 4, ResizeFilter::lanczos3, fin.data(), fout.data(), ResizeSampleType::float32,
                 ResizeColorSpace::linear, 3);
    ASSERT_EQ(f.result, 1);
    // With float samples, the same fully transparent input gives 0 in the first output sample.
    EXPECT_EQ(fout[0], 0.0f);
}

TEST(ResampleCore, IntegerOutputsClampOvershootFloatsKeepIt)
{
    const uint8_t in8[6] = {0, 0, 0, 255, 255, 255};
    uint8_t out8[13] = {};
    // A step from 0 to 1, upscaled 6 to 13 with lanczos3, overshoots.
    CoreResize a(6, 1, 13, 1, 1, ResizeFilter::lanczos3, in8, out8, ResizeSampleType::uint8);
    const float inF[6] = {0, 0, 0, 1, 1, 1};
    float outF[13] = {};
    CoreResize b(6, 1, 13, 1, 1, ResizeFilter::lanczos3, inF, outF, ResizeSampleType::float32);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 13; ++i) {
        lowest = std::min(lowest, outF[i]);
        highest = std::max(highest, outF[i]);
    }
    // Float output keeps the overshoot below 0 and above 1, while the 8-bit ends are held at 0 and
    // 255.
    EXPECT_LT(lowest, 0.0f);
    EXPECT_GT(highest, 1.0f);
    EXPECT_EQ(out8[0], 0);
    EXPECT_EQ(out8[12], 255);
}

TEST(Srgb, TablesRoundTripAndTrackTheExactCurve)
{
    for (int i = 0; i < 256; ++i) {
        // Each 8-bit code decodes through the table and encodes back to itself, and the table
        // stays within 2e-6 of the exact curve.
        EXPECT_EQ(srgbEncode8(srgbDecodeTable8[i]), i) << i;
        EXPECT_NEAR(srgbDecodeTable8[i], srgbDecode(float(i) / 255.0f), 2e-6f) << i;
    }
    EXPECT_EQ(srgbDecodeTable8[1], 0.000304f);
    EXPECT_EQ(srgbDecodeTable8[167], 0.386430f);
    EXPECT_EQ(srgbDecodeTable8[250], 0.955974f);

    int differ = 0, total = 0;
    // Sweeps about 200,000 values over 0 to 1. Table encoding may differ from rounding the exact
    // curve by at most 1, and in fewer than 2% of the values.
    for (float v = 0.0f; v <= 1.0f; v += 1.0f / 200000.0f, ++total) {
        const int exact = int(srgbEncode(v) * 255.0f + 0.5f);
        const int table = srgbEncode8(v);
        ASSERT_LE(std::abs(exact - table), 1) << v;
        differ += exact != table;
    }
    EXPECT_LT(differ, total / 50);
    // Out-of-range inputs saturate: negatives and NaN give 0, and values above 1 give 255.
    EXPECT_EQ(srgbEncode8(-1.0f), 0);
    EXPECT_EQ(srgbEncode8(std::nanf("")), 0);
    EXPECT_EQ(srgbEncode8(7.0f), 255);
}

// Every size pair 1..64 on each axis with every filter: the weights reaching each output sum
// to 1, so a constant row or column stays constant (and no table is over- or under-run, which
// the sanitizers check).
TEST(ResampleCore, SweepKeepsConstantsConstant)
{
    // For filters 1 to 9 and every size pair: a float row of 0.7 must stay within 2e-5 of 0.7, and
    // an 8-bit column of 77 must come back exactly.
    std::vector<float> in(64, 0.7f), out(64);
    std::vector<uint8_t> in8(64 * 3, 77), out8(64 * 3);
    for (int32_t filter = 1; filter <= 9; ++filter)
        for (int32_t from = 1; from <= 64; ++from)
            for (int32_t to = 1; to <= 64; ++to) {
                CoreResize row(from, 1, to, 1, 1, ResizeFilter(filter), in.data(), out.data(),
                               ResizeSampleType::float32);
                ASSERT_EQ(row.result, 1);
                for (int32_t i = 0; i < to; ++i)
                    ASSERT_NEAR(out[i], 0.7f, 2e-5f) << filter << " " << from << "->" << to << " @" << i;
                // Three channels with alpha in channel 1, in sRGB space, run down the vertical
                // axis.
                CoreResize column(1, from, 1, to, 3, ResizeFilter(filter), in8.data(), out8.data(),
                                  ResizeSampleType::uint8, ResizeColorSpace::srgb, 1);
                ASSERT_EQ(column.result, 1);
                // The ring of rows needs contributor starts that never go back.
                const ResizeAxis& v = column.context.vertical;
                for (int32_t n = 1; n < v.contributorCount; ++n)
                    ASSERT_GE(v.contributors[n].first, v.contributors[n - 1].first) << filter << " " << from << "->" << to;
                for (int32_t i = 0; i < to * 3; ++i)
                    ASSERT_EQ(out8[i], 77) << filter << " " << from << "->" << to << " @" << i;
            }
}

TEST(ResampleCore, EdgeModesAndSampleTypesOnSmallImages)
{
    // A fixed seed keeps the inputs identical across runs.
    std::mt19937 rng(5);
    for (ResizeEdge edge : {ResizeEdge::clamp, ResizeEdge::reflect, ResizeEdge::wrap, ResizeEdge::zero})
        for (int32_t type = 0; type < 4; ++type)
            for (auto [w, h, ow, oh] : {std::array{1, 1, 7, 3}, std::array{9, 4, 2, 11}, std::array{3, 17, 3, 17}}) {
                // Sized for four channels at 4 bytes per sample, so one buffer fits every sample
                // type from 0 to 3.
                std::vector<uint8_t> in(size_t(w) * h * 4 * 4), out(size_t(ow) * oh * 4 * 4);
                for (auto& b : in)
                    b = uint8_t(rng() % 64); // small values keep float samples finite
                // Only success is checked. The loop covers a 1x1 source, a mixed grow-and-shrink,
                // and an identity size under each edge mode and sample type.
                CoreResize r(w, h, ow, oh, 4, ResizeFilter::mitchell, in.data(), out.data(), ResizeSampleType(type),
                             ResizeColorSpace::srgb, 0, edge);
                EXPECT_EQ(r.result, 1);
            }
}
