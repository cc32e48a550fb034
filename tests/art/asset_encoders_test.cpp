#include "tools/art/asset_encoders.h"

#include "graphics/png_decoder.h"
#include "graphics/qoi_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace zarn::art;

// Pixels that reach every QOI operation: long runs (over the 62 limit), repeats found in the
// index, small and luma-sized steps, full RGB and RGBA literals, and a run that ends the image.
TEST(QoiEncoder, RoundTripsThroughOurDecoder)
{
    std::vector<uint8_t> rgba;
    const auto put = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) { rgba.insert(rgba.end(), {r, g, b, a}); };
    for (int i = 0; i < 70; ++i)
        put(0, 0, 0, 255);
    put(1, 0, 255, 255);  // small step with wrap-around
    put(20, 17, 24, 255); // luma
    put(200, 10, 90, 255);
    put(200, 10, 90, 40); // alpha change
    put(1, 0, 255, 255);  // from the index
    for (int i = 0; i < 300; ++i)
        put(uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 3), uint8_t(255 - i % 3));
    for (int i = 0; i < 129; ++i)
        put(9, 9, 9, 9);
    const int width = int(rgba.size() / 4) / 2, height = 2;
    ASSERT_EQ(size_t(width * height * 4), rgba.size());

    const Bytes qoi = encodeQoiRgba(rgba.data(), width, height);
    norix::QoiDescriptor descriptor;
    uint8_t* decoded = norix::decodeQoi(qoi.data(), int32_t(qoi.size()), &descriptor, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(std::memcmp(decoded, rgba.data(), rgba.size()), 0);
    std::free(decoded);
    EXPECT_EQ(descriptor.width, uint32_t(width));
    EXPECT_EQ(descriptor.channels, 4);
}

TEST(Png16Encoder, RoundTripsEverySampleThroughOurDecoder)
{
    const int width = 37, height = 9;
    std::vector<uint16_t> samples(size_t(width) * height);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint16_t(i * 2654435761u >> 7);
    samples[0] = 0;
    samples[1] = 65535;
    const Bytes png = encodePng16Grey(samples.data(), width, height);
    int32_t w = 0, h = 0, stored = 0;
    uint16_t* decoded = norix::decodePng16(png.data(), int32_t(png.size()), w, h, stored, 1);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(std::memcmp(decoded, samples.data(), samples.size() * 2), 0);
    std::free(decoded);
}
