// The picture blend of the image widgets and the raw layer: the vector row against the plain
// scalar reference, and both against the exact rule.
#include "gui/raw_image_blend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace norix;

// Exhaustive over every alpha, source and destination byte, with one row per (a, s) pair and d
// running along it. For example a = 128, s = 255, d = 0 gives r = 32640 / 255 = 128 and alpha =
// 16384 / 255, floored to 64. The green channel of the layer uses 255 - d, so the channels of one
// pixel differ.
TEST(RawImageBlend, EveryValueFollowsTheFlooredRule)
{
    std::vector<ColorRGBA8> picture(256), layer(256), reference(256);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t s = 0; s < 256; ++s) {
            for (uint32_t d = 0; d < 256; ++d) {
                picture[d] = {uint8_t(s), uint8_t(s), uint8_t(s), uint8_t(a)};
                layer[d] = reference[d] = {uint8_t(d), uint8_t(255 - d), uint8_t(d), uint8_t(d)};
            }
            blendPictureRow(layer.data(), picture.data(), 256);
            blendPictureRowScalar(reference.data(), picture.data(), 256);
            for (uint32_t d = 0; d < 256; ++d) {
                const uint8_t r = uint8_t((s * a + d * (255 - a)) / 255);
                const uint8_t g = uint8_t((s * a + (255 - d) * (255 - a)) / 255);
                const uint8_t alpha = uint8_t((a * a + d * (255 - a)) / 255);
                ASSERT_EQ(layer[d], (ColorRGBA8{r, g, r, alpha})) << "a " << a << " s " << s << " d " << d;
                ASSERT_EQ(reference[d], layer[d]) << "a " << a << " s " << s << " d " << d;
            }
        }
}

TEST(RawImageBlend, VectorRowsMatchTheReferenceAtEveryLengthAndAlignment)
{
    std::mt19937 random(36);
    auto byte = [&] { return uint8_t(random() & 255); };
    // Alpha mostly clear or solid, as in artwork, so that whole quads take the shortcuts too.
    auto alpha = [&] {
        const uint32_t pick = random() % 4;
        return pick == 0 ? uint8_t(0) : pick == 1 ? uint8_t(255) : byte();
    };
    constexpr size_t guard = 8;
    const ColorRGBA8 guardValue{0xA5, 0x5A, 0xC3, 0x3C};
    // The lengths cover 0 and each short length up to 17, where vector bodies and tails switch,
    // plus a few multiples of 16 and 32 with their neighbours and one long odd row. Offsets 0 to 3
    // shift both pointers to vary the alignment.
    for (const int32_t length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 32, 64, 65, 999})
        for (size_t offset = 0; offset < 4; ++offset) {
            std::vector<ColorRGBA8> picture(size_t(length) + offset), layer(size_t(length) + offset + 2 * guard);
            for (ColorRGBA8& p : picture)
                p = {byte(), byte(), byte(), alpha()};
            for (ColorRGBA8& p : layer)
                p = {byte(), byte(), byte(), byte()};
            for (size_t i = 0; i < guard; ++i)
                layer[offset + i] = layer[offset + guard + size_t(length) + i] = guardValue;
            std::vector<ColorRGBA8> reference = layer;
            blendPictureRow(layer.data() + offset + guard, picture.data() + offset, length);
            blendPictureRowScalar(reference.data() + offset + guard, picture.data() + offset, length);
            EXPECT_EQ(layer, reference) << "length " << length << " offset " << offset;
            for (size_t i = 0; i < guard; ++i) {
                EXPECT_EQ(layer[offset + i], guardValue) << "length " << length;
                EXPECT_EQ(layer[offset + guard + size_t(length) + i], guardValue) << "length " << length;
            }
        }
}

} // namespace
