/*
 * Tests decodeQoi on streams built by qoiStream. A stream is a 14-byte header (magic, big-endian
 * width and height, channels, colorspace), the chunk bytes, then the eight-byte end marker. decode
 * keeps both the descriptor the decoder fills and its pixel block, freed with std::free. pixelsOf
 * splits the block into per-pixel byte vectors. The tests cover each chunk kind, long runs,
 * streams that end early, channel requests, and header rejection that still reports the header.
 */
#include "graphics/qoi_decoder.h"

#include "test_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace norix {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes qoiStream(uint32_t w, uint32_t h, uint8_t channels, const Bytes& chunks, uint8_t colorspace = 0)
{
    Bytes s{'q', 'o', 'i', 'f'};
    for (uint32_t v : {w, h})
        test::append(s, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    test::append(s, {channels, colorspace});
    test::append(s, chunks);
    test::append(s, {0, 0, 0, 0, 0, 0, 0, 1});
    return s;
}

struct Result {
    QoiDescriptor header;
    // Owns the decoder's block and releases it with std::free when the Result goes away.
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels{nullptr, &std::free};
};

Result decode(const Bytes& s, int32_t channels = 0)
{
    Result r;
    r.pixels.reset(decodeQoi(s.data(), int32_t(s.size()), &r.header, channels));
    return r;
}

// Walks width*height pixels of channels bytes each. The channels argument must match the count
// asked of the decoder, not the header's count.
std::vector<Bytes> pixelsOf(const Result& r, int channels)
{
    std::vector<Bytes> out;
    for (uint32_t i = 0; i < r.header.width * r.header.height; ++i)
        out.emplace_back(r.pixels.get() + i * channels, r.pixels.get() + (i + 1) * channels);
    return out;
}

TEST(QoiDecoder, HeaderAloneGivesOpaqueBlack)
{
    // No chunks for 3x2 pixels: every pixel repeats the starting pixel, which must be opaque
    // black.
    const Result r = decode(qoiStream(3, 2, 4, {}));
    ASSERT_NE(r.pixels, nullptr);
    EXPECT_EQ(r.header.width, 3u);
    EXPECT_EQ(r.header.height, 2u);
    for (const Bytes& p : pixelsOf(r, 4))
        EXPECT_EQ(p, (Bytes{0, 0, 0, 255}));
}

TEST(QoiDecoder, EveryChunkKind)
{
    const Bytes chunks = {
        0xFE, 10, 20, 30,       // RGB
        0xFF, 1, 2, 3, 40,      // RGBA
        0x40 | 3 << 4 | 1 << 2, // diff: r +1, g -1, b -2
        0x80 | 40, 0x9A,        // luma: g +8, r +8-8+9 = +9, b +8-8+10 = +10
        0x00 | 9,               // index of (10, 20, 30, 255): (30 + 100 + 210 + 2805) % 64
        0xC0 | 1,               // run: this pixel and one more
    };
    // The index chunk yields the fifth pixel and the run of two yields the sixth and seventh,
    // filling the width of 7.
    const Result r = decode(qoiStream(7, 1, 4, chunks));
    ASSERT_NE(r.pixels, nullptr);
    const std::vector<Bytes> expected = {
        {10, 20, 30, 255}, {1, 2, 3, 40}, {2, 1, 1, 40}, {11, 9, 11, 40},
        {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255},
    };
    EXPECT_EQ(pixelsOf(r, 4), expected);
}

TEST(QoiDecoder, RunTagFDRepeats62TimesAndShortStreamsRepeatTheLastPixel)
{
    // 0xFD is a run of 62; 0xFE and 0xFF are never runs.
    const Result r = decode(qoiStream(70, 1, 3, {0xFE, 5, 6, 7, 0xFD, 0xFE, 9, 9, 9}));
    // Width 70: one RGB pixel, a run of 62 (pixels 1 to 62), a second RGB pixel at 63, then pixels
    // 64 to 69 copy it because the chunks run out.
    ASSERT_NE(r.pixels, nullptr);
    const std::vector<Bytes> px = pixelsOf(r, 3);
    EXPECT_EQ(px[0], (Bytes{5, 6, 7}));
    for (int i = 1; i <= 62; ++i)
        ASSERT_EQ(px[i], (Bytes{5, 6, 7})) << i;
    for (int i = 63; i < 70; ++i) // the chunks end here: the last pixel fills the rest
        ASSERT_EQ(px[i], (Bytes{9, 9, 9})) << i;
}

TEST(QoiDecoder, ChannelRequests)
{
    const Bytes rgb = qoiStream(1, 1, 3, {0xFE, 1, 2, 3});
    // A three-channel stream asked for four channels gets alpha 255.
    EXPECT_EQ(pixelsOf(decode(rgb, 4), 4)[0], (Bytes{1, 2, 3, 255}));
    const Bytes rgba = qoiStream(1, 1, 4, {0xFF, 1, 2, 3, 4});
    const Result asRgb = decode(rgba, 3);
    EXPECT_EQ(pixelsOf(asRgb, 3)[0], (Bytes{1, 2, 3}));
    EXPECT_EQ(asRgb.header.channels, 4); // the stream's count, not the requested one
    // Requests of 1, 2, 5 and -1 must each return null.
    for (int32_t bad : {1, 2, 5, -1})
        EXPECT_EQ(decode(rgb, bad).pixels, nullptr) << bad;
}

TEST(QoiDecoder, RejectsBadHeadersButStillReportsThem)
{
    struct Case {
        const char* name;
        Bytes stream;
    };
    Bytes badMagic = qoiStream(2, 2, 4, {});
    // Changing the last magic byte to 'g' spoils only the magic.
    badMagic[3] = 'g';
    // The last two cases both come to 400,000,000 pixels (20000*20000 and 1*400000000), and both
    // must be refused.
    const Case cases[] = {
        {"width 0", qoiStream(0, 2, 4, {})},
        {"height 0", qoiStream(2, 0, 4, {})},
        {"5 channels", qoiStream(2, 3, 5, {})},
        {"colorspace 2", qoiStream(2, 3, 4, {}, 2)},
        {"magic", badMagic},
        {"20000 x 20000 pixels", qoiStream(20000, 20000, 4, {})},
        {"1 x 400000000 pixels", qoiStream(1, 400000000, 3, {})},
    };
    for (const Case& c : cases) {
        const Result r = decode(c.stream);
        EXPECT_EQ(r.pixels, nullptr) << c.name;
        // Reads the width back from the stream's big-endian bytes 4 to 7, because the descriptor
        // must be filled even when decoding is refused.
        const uint32_t width = uint32_t(c.stream[4]) << 24 | c.stream[5] << 16 | c.stream[6] << 8 | c.stream[7];
        EXPECT_EQ(r.header.width, width) << c.name;
    }
    // 21 bytes is below the 14-byte header plus the 8-byte end marker. decodeQoi must return null
    // without writing the descriptor, so its 7s remain.
    const Bytes tooShort(21, 'q');
    QoiDescriptor untouched{7, 7, 7, 7};
    EXPECT_EQ(decodeQoi(tooShort.data(), 21, &untouched, 0), nullptr);
    EXPECT_EQ(untouched.width, 7u);
    // A null data pointer must also give null.
    EXPECT_EQ(decodeQoi(nullptr, 100, &untouched, 0), nullptr);
}

} // namespace
} // namespace norix
