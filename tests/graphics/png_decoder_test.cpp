/*
 * Tests the 8- and 16-bit PNG decoders and the header reader on images built by test::makePng. It
 * checks sample depth conversion, channel conversion, and that malformed data returns null without
 * writing the width and height outputs. decode8or16 picks the decoder from the element size and
 * copies the result into a vector, so each test compares plain vectors.
 */
#include "graphics/png_decoder.h"

#include "png_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace norix {
namespace {

using Bytes = std::vector<uint8_t>;

// Chooses decodePng8 or decodePng16 at compile time from sizeof(T), copies the block into a vector
// and releases it with std::free. A null block gives an empty vector.
template <typename T>
std::vector<T> decode8or16(const Bytes& png, int32_t channels, int32_t& w, int32_t& h, int32_t& stored)
{
    T* block;
    if constexpr (sizeof(T) == 1)
        block = decodePng8(png.data(), int32_t(png.size()), w, h, stored, channels);
    else
        block = decodePng16(png.data(), int32_t(png.size()), w, h, stored, channels);
    if (!block)
        return {};
    // A request of 0 channels keeps the file's own count, reported through stored. For example, a
    // 1x1 RGB image asked for 0 channels gives 1*1*3 = 3 samples.
    std::vector<T> out(block, block + size_t(w) * size_t(h) * size_t(channels ? channels : stored));
    std::free(block);
    return out;
}

TEST(PngDecoder, SixteenBitSamplesKeepTheirHighByte)
{
    // Grey at 16 bits, 3x1 pixels: samples are big-endian pairs, so 0x12,0x34 is 0x1234. The 8-bit
    // decode keeps only the high bytes 0x12, 0xFF and 0x00.
    const Bytes png = test::makePng(3, 1, 16, 0, {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x80});
    int32_t w = 0, h = 0, n = 0;
    EXPECT_EQ(decode8or16<uint8_t>(png, 1, w, h, n), (std::vector<uint8_t>{0x12, 0xFF, 0x00}));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(decode8or16<uint16_t>(png, 1, w, h, n), (std::vector<uint16_t>{0x1234, 0xFFFF, 0x0080}));
}

TEST(PngDecoder, EightBitSamplesWidenBy257)
{
    const Bytes png = test::makePng(2, 2, 8, 0, {0, 1, 128, 255});
    int32_t w, h, n;
    // Widening multiplies by 257, so 255 maps exactly to 65535 and 1 maps to 0x0101.
    EXPECT_EQ(decode8or16<uint16_t>(png, 1, w, h, n), (std::vector<uint16_t>{0, 257, 128 * 257, 65535}));
}

TEST(PngDecoder, ChannelConversions)
{
    int32_t w, h, n;
    const Bytes greyAlpha = test::makePng(2, 1, 8, 4, {10, 200, 250, 0});
    EXPECT_EQ(decode8or16<uint8_t>(greyAlpha, 1, w, h, n), (Bytes{10, 250})); // grey kept, alpha dropped
    EXPECT_EQ(n, 2);
    // Asking grey-alpha for four channels copies grey into R, G and B and keeps alpha: the pixel
    // (10, 200) becomes 10, 10, 10, 200.
    EXPECT_EQ(decode8or16<uint8_t>(greyAlpha, 4, w, h, n), (Bytes{10, 10, 10, 200, 250, 250, 250, 0}));
    const Bytes rgb = test::makePng(1, 1, 8, 2, {1, 2, 3});
    // RGB widened to four channels gains an opaque alpha of 255.
    EXPECT_EQ(decode8or16<uint8_t>(rgb, 4, w, h, n), (Bytes{1, 2, 3, 255}));
    EXPECT_EQ(decode8or16<uint8_t>(rgb, 0, w, h, n), (Bytes{1, 2, 3}));
}

TEST(PngDecoder, HeaderTellsSixteenBitData)
{
    PngHeader header;
    ASSERT_TRUE(readPngHeader(test::makePng(5, 4, 16, 0, Bytes(40, 0)).data(), 200, header));
    EXPECT_EQ(header.width, 5);
    EXPECT_EQ(header.height, 4);
    // Colour type 0 reports one channel, and bit depth 16 sets sixteenBit.
    EXPECT_EQ(header.channels, 1);
    EXPECT_TRUE(header.sixteenBit);
    // Colour type 6 at 8 bits reports four channels and no 16-bit data.
    const Bytes rgba = test::makePng(1, 1, 8, 6, {1, 2, 3, 4});
    ASSERT_TRUE(readPngHeader(rgba.data(), int32_t(rgba.size()), header));
    EXPECT_FALSE(header.sixteenBit);
    EXPECT_EQ(header.channels, 4);
}

TEST(PngDecoder, BrokenDataFailsWithoutTouchingTheOutputs)
{
    // A 4x4 RGBA image at 8 bits has 64 sample bytes, all 9. The signature (8 bytes) and IHDR
    // chunk (25 bytes) end at offset 33. The IDAT length and type end at 41, and the zlib and
    // stored-block headers take 7 more bytes, which puts the first raw row byte at 48.
    const Bytes png = test::makePng(4, 4, 8, 6, Bytes(64, 9));
    const Bytes signatureOnly(png.begin(), png.begin() + 8);
    Bytes corrupt = png;
    corrupt[48] = 7; // the first row's filter type: there is no filter 7
    Bytes forged = png;
    forged[33] = 0x7F; // the image data chunk claims almost 2 GiB
    // Cutting the last 20 bytes removes IEND (12 bytes), the IDAT CRC (4) and the Adler-32 trailer
    // (4). All pixel bytes remain, but the stream is incomplete.
    for (const Bytes& data : {signatureOnly, corrupt, forged, Bytes(png.begin(), png.end() - 20)}) {
        // Outputs start at -1, so a decoder that wrote width or height before failing would be
        // caught here.
        int32_t w = -1, h = -1, n = -1;
        EXPECT_EQ(decodePng8(data.data(), int32_t(data.size()), w, h, n, 4), nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        PngHeader header;
        // Only the signature-only case is checked against readPngHeader, since eight bytes cannot
        // hold an IHDR chunk.
        if (data.size() == 8) {
            EXPECT_FALSE(readPngHeader(data.data(), 8, header));
        }
    }
}

} // namespace
} // namespace norix
