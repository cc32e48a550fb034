/*
 * Tests OwnedImage's row layout, its resize, adopt and move rules, and the ImageView crop and
 * IntRect helpers. The layout puts a border around the pixels, trailing samples past each row and
 * an alignment on each row. As the layout cases show, resize takes width and height, then border,
 * row alignment and trailing samples.
 */
#include "graphics/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace norix;

namespace {

// Writes every pixel the layout promises to be readable; ASan catches a short block.
template <typename P>
void touchWholeLayout(OwnedImage<P>& image)
{
    const int b = image.border();
    // The right edge reaches the larger of the border and the trailing samples, because both use
    // the same space past the last pixel.
    const int right = image.width() - 1 + std::max(image.border(), image.trailingSamples());
    // Rows and columns start at minus the border, so at is called with negative coordinates that
    // reach into the border.
    for (int y = -b; y <= image.height() - 1 + b; ++y)
        for (int x = -b; x <= right; ++x)
            std::memset(&image.at(x, y), 0x5A, sizeof(P));
}

} // namespace

TEST(OwnedImage, StartsEmpty)
{
    OwnedImage<ColorRGBA8> image;
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.pitch(), 0);
    EXPECT_EQ(image.pixels(), nullptr);
    EXPECT_EQ(image.buffer(), nullptr);
    EXPECT_TRUE(image.empty());
}

TEST(OwnedImage, LayoutConfigurations)
{
    // Depth level 0 of the frame: one pixel of border, two trailing samples.
    OwnedImage<ColorL16> depth;
    depth.resize(100, 30, 1, 1, 2);
    // One border sample, 100 pixels and max(1, 2) = 2 samples on the right make 103 samples of 2
    // bytes, giving 206 bytes per row.
    EXPECT_EQ(depth.pitch(), 206);
    // The 30 pixel rows get one border row above and one below, for 32 rows.
    EXPECT_EQ(depth.bufferBytes(), 206u * 32u);
    // Pixel (0, 0) sits one border row plus one 2-byte border sample past the start of the block.
    EXPECT_EQ(reinterpret_cast<const std::byte*>(depth.pixels()),
              static_cast<const std::byte*>(depth.buffer()) + 206 + 2);
    touchWholeLayout(depth);

    // Final frame image: rows aligned to 16 bytes with three trailing samples.
    OwnedImage<ColorRGBA8> frame;
    frame.resize(101, 7, 0, 16, 3);
    // 101 pixels plus 3 trailing samples make 104 × 4 = 416 bytes, already a multiple of 16.
    EXPECT_EQ(frame.pitch(), 416);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.pixels()) % 16, 0u);
    touchWholeLayout(frame);

    // Border and alignment together still keep every row inside the block.
    OwnedImage<ColorRGBA32F> both;
    both.resize(13, 5, 2, 16, 5);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(both.pixels()) % 16, 0u);
    touchWholeLayout(both);

    OwnedImage<ColorL8> plain;
    plain.resize(33, 3);
    // With no border, alignment or trailing samples, pitch is just the width times one byte.
    EXPECT_EQ(plain.pitch(), 33);
    touchWholeLayout(plain);
}

TEST(OwnedImage, SameSizeKeepsTheBlockAndZeroSidesFreeIt)
{
    OwnedImage<ColorRGBA8> image;
    image.resize(40, 20);
    const void* block = image.buffer();
    image.resize(20, 40);
    // 40 × 20 and 20 × 40 hold the same number of pixels, so the existing block is reused.
    EXPECT_EQ(image.buffer(), block);
    image.resize(0, 40);
    EXPECT_EQ(image.buffer(), nullptr);
    EXPECT_TRUE(image.empty());
    // Negative sides clamp to an empty 0 × 0 image.
    image.resize(-5, -5, 1);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
}

TEST(OwnedImage, ImpossibleSizesRaiseOutOfMemory)
{
    OwnedImage<ColorRGBA32F> image;
    EXPECT_THROW(image.resize(INT32_MAX, 2), OutOfMemoryError);
    // Width plus trailing samples gives 2^27 samples of 16 bytes, a 2^31-byte row, which is
    // rejected.
    EXPECT_THROW(image.resize(1 << 26, 1, 0, 1, 1 << 26), OutOfMemoryError);
    // After the throws the image is still empty.
    EXPECT_TRUE(image.empty());
}

TEST(OwnedImage, AdoptsAndMovesBlocks)
{
    auto* block = static_cast<ColorRGBA8*>(std::malloc(6 * 4 * sizeof(ColorRGBA8)));
    // With a pitch of 6 pixels, index 7 is pixel (1, 1), which the at check below reads back.
    block[7] = {1, 2, 3, 4};
    OwnedImage<ColorRGBA8> image;
    image.adopt(block, 6, 4);
    EXPECT_EQ(image.pitch(), 24);
    EXPECT_EQ(image.at(1, 1), (ColorRGBA8{1, 2, 3, 4}));

    OwnedImage<ColorRGBA8> moved(std::move(image));
    // The moved-from image is left empty, and the block's address moves across unchanged.
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(moved.pixels(), block);
    image = std::move(moved);
    EXPECT_EQ(image.pixels(), block);
}

TEST(ImageView, CropKeepsPitchAndAddressesPixels)
{
    OwnedImage<ColorL16> image;
    image.resize(10, 8, 1, 1, 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            image.at(x, y).l = uint16_t(y * 100 + x);
    // The right and bottom edges are exclusive: x 3 to 7 and y 2 to 5 give a 4 × 3 crop.
    ImageView<ColorL16> crop = image.view().cropped({3, 2, 7, 5});
    EXPECT_EQ(crop.width, 4);
    EXPECT_EQ(crop.height, 3);
    EXPECT_EQ(crop.pitch, image.pitch());
    EXPECT_EQ(crop.at(0, 0).l, 203);
    // Crop (3, 2) is image (6, 4), whose value is 4 × 100 + 6 = 406.
    EXPECT_EQ(crop.at(3, 2).l, 406);
    // A mutable view converts to a const view of the same pixels; its row 1, element 1 is image
    // (4, 3), value 304.
    ImageView<const ColorL16> readOnly = crop;
    EXPECT_EQ(readOnly.row(1)[1].l, 304);
}

TEST(IntRect, EmptinessAndIntersection)
{
    EXPECT_TRUE((IntRect{3, 0, 3, 5}.empty()));
    // A rectangle whose end does not exceed its start on either axis is empty, including the equal
    // x edges of the first case.
    EXPECT_TRUE((IntRect{0, 4, 5, 2}.empty()));
    EXPECT_EQ((IntRect{0, 0, 10, 10}.intersected({5, -3, 20, 4})), (IntRect{5, 0, 10, 4}));
    EXPECT_TRUE((IntRect{0, 0, 2, 2}.intersected({5, 5, 6, 6}).empty()));
}
