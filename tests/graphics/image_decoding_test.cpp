/*
 * Tests the format-neutral decoding entry points. sniffImageFormat picks a format from the leading
 * bytes. decodeImageToRGBA8 returns an OwnedImage of RGBA8 pixels, or an empty one on any failure.
 * decodeImage returns raw pixels with the requested channel count. QOI inputs are a bare header
 * plus end marker, PNG inputs come from the makePng helper, and JPEG inputs are read from fixture
 * files.
 */
#include "graphics/image_decoding.h"

#include "fixture_files.h"
#include "png_writer.h"

#include "test_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace norix {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 14-byte QOI header: four magic bytes, then width and height as big-endian 32-bit
// values, then the channel count and a zero colorspace byte; no pixel data follows.
Bytes qoiHeader(uint32_t w, uint32_t h, uint8_t channels)
{
    Bytes s;
    s.reserve(64);
    for (char c : {'q', 'o', 'i', 'f'})
        s.push_back(uint8_t(c));
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            s.push_back(uint8_t(v >> shift));
    s.push_back(channels);
    s.push_back(0); // colorspace
    return s;
}

Bytes withEndMarker(Bytes s)
{
    // A header plus these eight bytes is 22 bytes, the length passed to decodeImageToRGBA8 in the
    // test below.
    test::append(s, {0, 0, 0, 0, 0, 0, 0, 1});
    return s;
}

bool isEmpty(const OwnedImage<ColorRGBA8>& image)
{
    // Every field must be zero, so a failure that left a width, a pitch or a pointer behind does
    // not pass.
    return image.width() == 0 && image.height() == 0 && image.pixels() == nullptr && image.pitch() == 0;
}

TEST(ImageDecoding, SniffsByTheFirstBytes)
{
    const Bytes png = test::makePng(1, 1, 8, 0, {0});
    const Bytes qoi = qoiHeader(1, 1, 4);
    struct Case {
        const char* name;
        Bytes data;
        ImageFormat expected;
    };
    // Each format needs its whole signature: QOI the full 14-byte header, PNG all eight signature
    // bytes, JPEG only two; one byte short of that gives Unknown.
    const Case cases[] = {
        {"qoif, 14 bytes", qoiHeader(1, 1, 4), ImageFormat::Qoi},
        {"qoif, 13 bytes", Bytes(qoi.begin(), qoi.begin() + 13), ImageFormat::Unknown},
        {"PNG signature", Bytes(png.begin(), png.begin() + 8), ImageFormat::Png},
        {"PNG signature cut to 7 bytes", Bytes(png.begin(), png.begin() + 7), ImageFormat::Unknown},
        {"JPEG start, 2 bytes", {0xFF, 0xD8}, ImageFormat::Jpeg},
        {"one byte", {0xFF}, ImageFormat::Unknown},
        {"text", {'h', 'e', 'l', 'l', 'o', '!', '!', '!', '!'}, ImageFormat::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sniffImageFormat(c.data.data(), int64_t(c.data.size())), c.expected) << c.name;
    // A null pointer gives Unknown even when the stated length is nonzero.
    EXPECT_EQ(sniffImageFormat(nullptr, 100), ImageFormat::Unknown);
}

TEST(ImageDecoding, DecodesEachFormatToRGBA)
{
    // A 3-channel QOI: alpha 255 everywhere.
    const OwnedImage<ColorRGBA8> qoi = decodeImageToRGBA8(withEndMarker(qoiHeader(3, 2, 3)).data(), 22);
    ASSERT_EQ(qoi.width(), 3);
    ASSERT_EQ(qoi.height(), 2);
    // Pitch is in bytes: 3 pixels of 4 bytes give 12, with no row padding.
    EXPECT_EQ(qoi.pitch(), 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qoi.at(x, y), (ColorRGBA8{0, 0, 0, 255}));

    // 16-bit grey PNG: the high byte, spread over r, g, b.
    const Bytes png = test::makePng(2, 1, 16, 0, {0xAB, 0xCD, 0x01, 0x02});
    const OwnedImage<ColorRGBA8> fromPng = decodeImageToRGBA8(png.data(), int64_t(png.size()));
    ASSERT_EQ(fromPng.width(), 2);
    EXPECT_EQ(fromPng.pitch(), 8);
    // Only the high byte of each 16-bit sample survives: 0xABCD becomes 0xAB and 0x0102 becomes
    // 0x01.
    EXPECT_EQ(fromPng.at(0, 0), (ColorRGBA8{0xAB, 0xAB, 0xAB, 255}));
    EXPECT_EQ(fromPng.at(1, 0), (ColorRGBA8{0x01, 0x01, 0x01, 255}));

    const Bytes jpeg = test::readFixture("s420.jpg");
    const OwnedImage<ColorRGBA8> fromJpeg = decodeImageToRGBA8(jpeg.data(), int64_t(jpeg.size()));
    EXPECT_EQ(fromJpeg.width(), 37);
    EXPECT_EQ(fromJpeg.height(), 27);
    // An odd width of 37 still gets a pitch of exactly 37 × 4 bytes, with no padding.
    EXPECT_EQ(fromJpeg.pitch(), 37 * 4);
    EXPECT_EQ(fromJpeg.at(36, 26).a, 255);
}

TEST(ImageDecoding, FailuresAndUnknownDataGiveAnEmptyImage)
{
    const Bytes png = test::makePng(1, 1, 8, 0, {0});
    const Bytes qoi = qoiHeader(1, 1, 4);
    // The header and end marker are well formed, so only the channel count of 5 makes this input
    // invalid.
    Bytes badQoi = withEndMarker(qoiHeader(2, 2, 5));
    const std::vector<Bytes> inputs = {
        {},                                   // nothing
        {0x00},                               // too short to be anything
        Bytes(qoi.begin(), qoi.begin() + 13), // no format
        qoi,                                  // QOI, but shorter than header and end marker
        badQoi,                               // QOI with 5 channels
        Bytes(png.begin(), png.begin() + 8),  // PNG signature alone
        {0xFF, 0xD8},                         // JPEG start alone
        {'G', 'I', 'F', '8', '9', 'a', 0, 0}, // another format
    };
    // The byte count is streamed so that a failing case can be told apart from the others.
    for (const Bytes& data : inputs)
        EXPECT_TRUE(isEmpty(decodeImageToRGBA8(data.data(), int64_t(data.size())))) << data.size() << " bytes";
}

TEST(ImageDecoding, DecodeImageGivesTheRequestedChannels)
{
    const Bytes jpeg = test::readFixture("grey.jpg");
    const DecodedImage grey = decodeImage(jpeg.data(), int64_t(jpeg.size()), 1);
    ASSERT_NE(grey.pixels, nullptr);
    EXPECT_EQ(grey.channels, 1);
    // One byte per pixel for a 37 × 27 grey image.
    EXPECT_EQ(grey.byteCount, 37 * 27);

    const Bytes png = test::makePng(2, 1, 8, 4, {10, 20, 30, 40});
    const DecodedImage fromPng = decodeImage(png.data(), int64_t(png.size()), 1);
    ASSERT_NE(fromPng.pixels, nullptr);
    // With one channel requested, each two-byte input pixel keeps only its first byte: 10 and 30
    // remain, while 20 and 40 are dropped.
    EXPECT_EQ(fromPng.byteCount, 2);
    EXPECT_EQ(fromPng.pixels.get()[0], 10);
    EXPECT_EQ(fromPng.pixels.get()[1], 30);

    const Bytes qoi = withEndMarker(qoiHeader(4, 1, 4));
    const DecodedImage rgb = decodeImage(qoi.data(), int64_t(qoi.size()), 3);
    ASSERT_NE(rgb.pixels, nullptr);
    // Four pixels at three channels make 12 bytes, with alpha dropped.
    EXPECT_EQ(rgb.byteCount, 12);
    const DecodedImage failed = decodeImage(qoi.data(), int64_t(qoi.size()), 1); // QOI has no grey
    EXPECT_EQ(failed.pixels, nullptr);
    // A failed decode leaves width, height and channels all zero, which a single OR checks.
    EXPECT_EQ(failed.width | failed.height | failed.channels, 0);
    EXPECT_EQ(failed.byteCount, 0);
}

} // namespace
} // namespace norix
