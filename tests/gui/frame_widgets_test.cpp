// Buffered elements, the colour correction and the raw image layer, drawn directly and through
// the frame pipeline.
#include "gui/buffered_element.h"
#include "gui/color_correction.h"
#include "gui/raw_layer.h"

#include "tests/gui/editor_fixture.h"
#include "tests/gui/fake_editor.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

using namespace norix;
using namespace guitest;

// One rectangle covering the element in its own coordinates: its size at the origin, wherever it
// is placed.
std::vector<IntRect> wholeOf(const UIElement& e)
{
    return {{0, 0, e.position().width(), e.position().height()}};
}

template <typename P>
OwnedImage<P> filledImage(int32_t w, int32_t h, P value)
{
    OwnedImage<P> image;
    image.resize(w, h);
    fillView(image.view(), value);
    return image;
}

// Paints a left half of opacity 255 and a right half of opacity 0 (colour 9 everywhere), and
// counts its redraws; optionally invalidates itself while drawing.
class HalfPBR : public UIBufferedElementPBR {
public:
    using UIBufferedElementPBR::UIBufferedElementPBR;
    // Writes only the left half, where x is below width / 2; the tests read the right half as
    // opacity 0.
    void drawBuffered(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                      const ImageView<ColorRGBA8>& material, const ImageView<ColorL8>& diffuseOpacity,
                      const ImageView<ColorL8>& depthOpacity, const ImageView<ColorL8>& materialOpacity) override
    {
        ++redraws;
        for (int32_t y = 0; y < diffuse.height; ++y)
            for (int32_t x = 0; x < diffuse.width / 2; ++x) {
                diffuse.at(x, y) = {9, 9, 9, 9};
                material.at(x, y) = {9, 9, 9, 9};
                depth.at(x, y).l = depthValue;
                // All three opacity planes get the same value.
                diffuseOpacity.at(x, y).l = depthOpacity.at(x, y).l = materialOpacity.at(x, y).l = opacity;
            }
        // One-shot: the flag is cleared before invalidating, so only this draw invalidates and the
        // next draw is a plain redraw.
        if (invalidateWhileDrawing) {
            invalidateWhileDrawing = false;
            invalidateAll(DrawLayer::own); // as a parameter listener on another thread might
        }
    }
    int redraws = 0;
    uint8_t opacity = 255;
    uint16_t depthValue = 40000;
    bool invalidateWhileDrawing = false;
};

struct BufferedScene {
    // A 40 by 20 editor holding a 20 by 10 element, drawn into 20 by 10 images, one pixel per
    // element pixel.
    TestRoot root{0, SizeRules::listed(40, 20, {1.0f})};
    HalfPBR& element = root.makeChild<HalfPBR>(root.uiContext(), ElementFlags::pbrLayer);
    // Each layer gets its own fill value, so a test can tell an untouched pixel from a blended
    // one.
    OwnedImage<ColorRGBA8> diffuse = filledImage<ColorRGBA8>(20, 10, {100, 110, 120, 130});
    OwnedImage<ColorRGBA8> material = filledImage<ColorRGBA8>(20, 10, {1, 2, 3, 4});
    OwnedImage<ColorL16> depth = filledImage<ColorL16>(20, 10, {1000});

    BufferedScene() { element.assignPosition({0, 0, 20, 10}); }
    // Draws straight into the scene's images, without a window or a frame.
    void draw(std::vector<IntRect> rects)
    {
        element.drawPBRLayer(diffuse.view(), depth.view(), material.view(), rects);
    }
};

TEST(BufferedElement, FirstDrawBuildsOnceAndBlendsEveryRectangleFromIt)
{
    BufferedScene s;
    // (2, 2) lies in the first rectangle and (6, 6) in the second, both in the opaque left half.
    // (7, 2) is in neither, and (15, 7) is in the transparent right half.
    s.draw({{0, 0, 5, 5}, {5, 5, 20, 10}});
    EXPECT_EQ(s.element.redraws, 1) << "the first draw at a size draws, two rectangles share it";
    EXPECT_EQ(s.diffuse.at(2, 2), (ColorRGBA8{9, 9, 9, 9})) << "opacity 255 copies exactly";
    // With p = 40000, 40000 × 65535 + 32768 is 7232 below 40000 × 65536, so the shift gives 39999.
    EXPECT_EQ(s.depth.at(6, 6).l, 39999) << "(p * 65535 + 32768) >> 16 is p - 1 above 32768";
    EXPECT_EQ(s.diffuse.at(15, 7), (ColorRGBA8{100, 110, 120, 130})) << "opacity 0 leaves the layer, alpha too";
    EXPECT_EQ(s.diffuse.at(7, 2), (ColorRGBA8{100, 110, 120, 130})) << "outside the rectangles";
    s.draw({{0, 0, 20, 10}});
    EXPECT_EQ(s.element.redraws, 1) << "no invalidation, no redraw";
    // A new size needs a new private image, so the next draw redraws.
    s.element.assignPosition({0, 0, 18, 10});
    s.draw({{0, 0, 18, 10}});
    EXPECT_EQ(s.element.redraws, 2) << "a new size redraws";
}

TEST(BufferedElement, BlendValues)
{
    BufferedScene s;
    // Opacity 100 weighs colours by 100 / 255 and depth by 100 × 257 = 25700 out of 65535.
    s.element.opacity = 100;
    s.element.depthValue = 20000;
    s.draw({{0, 0, 20, 10}});
    // (900 + 15500 + 127) / 255 = 16527 / 255 = 64.
    EXPECT_EQ(s.diffuse.at(0, 0).r, (9 * 100 + 100 * 155 + 127) / 255);
    EXPECT_EQ(s.material.at(0, 0).a, (9 * 100 + 4 * 155 + 127) / 255);
    // (514000000 + 39835000 + 32768) >> 16 = 8451.
    EXPECT_EQ(s.depth.at(0, 0).l, (20000u * 25700 + 1000u * (65535 - 25700) + 32768) >> 16);
    BufferedScene t;
    // A second scene at full opacity keeps 32768 exactly, since 32768 × 65535 + 32768 equals 32768
    // × 65536.
    t.element.depthValue = 32768;
    t.draw({{0, 0, 20, 10}});
    EXPECT_EQ(t.depth.at(0, 0).l, 32768);
}

TEST(BufferedElement, AnInvalidationDuringTheRedrawIsRedrawnNextTime)
{
    BufferedScene s;
    s.draw({{0, 0, 20, 10}});
    s.element.invalidateAll(DrawLayer::own);
    EXPECT_TRUE(s.element.stale());
    s.element.invalidateWhileDrawing = true;
    s.draw({{0, 0, 20, 10}});
    EXPECT_EQ(s.element.redraws, 2);
    EXPECT_TRUE(s.element.stale()) << "the flag was taken before drawing, so the late invalidation stays";
    // The late invalidation forces this third redraw, which leaves the element no longer stale.
    s.draw({{0, 0, 20, 10}});
    EXPECT_EQ(s.element.redraws, 3);
    EXPECT_FALSE(s.element.stale());
    s.element.invalidateRect({1, 1, 2, 2}, DrawLayer::own);
    EXPECT_TRUE(s.element.stale()) << "any part makes the whole private image stale";
}

class BoxRaw : public UIBufferedElementRaw {
public:
    using UIBufferedElementRaw::UIBufferedElementRaw;
    void drawBuffered(const ImageView<ColorRGBA8>& pixels, const ImageView<ColorL8>& opacity) override
    {
        ++redraws;
        pixels.at(1, 1) = {200, 100, 50, 255};
        opacity.at(1, 1).l = 255;
        opacity.at(2, 1).l = 128; // over the cleared (0, 0, 0, 255)
    }
    int redraws = 0;
};

TEST(BufferedElement, RawLayerBlends)
{
    TestRoot root(0, SizeRules::listed(40, 20, {1.0f}));
    auto& element = root.makeChild<BoxRaw>(root.uiContext(), ElementFlags::rawLayer);
    element.assignPosition({0, 0, 4, 4});
    auto layer = filledImage<ColorRGBA8>(4, 4, {10, 20, 30, 40});
    // Blends straight into the layer image; only (1, 1) and (2, 1) were given opacity.
    element.drawRawLayer(layer.view(), wholeOf(element));
    EXPECT_EQ(layer.at(1, 1), (ColorRGBA8{200, 100, 50, 255}));
    // At (2, 1) the private (0, 0, 0, 255) weighs 128 and the layer 127. Red is (10 × 127 + 127) /
    // 255 = 5, and alpha is (32640 + 5080 + 127) / 255 = 148.
    EXPECT_EQ(layer.at(2, 1), (ColorRGBA8{uint8_t((10 * 127 + 127) / 255), uint8_t((20 * 127 + 127) / 255),
                                          uint8_t((30 * 127 + 127) / 255), uint8_t((255 * 128 + 40 * 127 + 127) / 255)}));
    EXPECT_EQ(layer.at(0, 0), (ColorRGBA8{10, 20, 30, 40}));
    EXPECT_EQ(element.redraws, 1);
}

TEST(ColorCorrection, FreshElementChangesNothingAndNeverTakesThePointer)
{
    TestRoot root;
    UIColorCorrection grading(root.uiContext());
    // A fresh grading element sits on the Raw layer only and never claims a hit.
    EXPECT_EQ(grading.flags(), ElementFlags::rawLayer);
    grading.assignPosition({0, 0, 16, 16});
    EXPECT_FALSE(grading.hitTest(3, 3));
    OwnedImage<ColorRGBA8> image;
    image.resize(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            image.at(x, y) = {uint8_t(x * 16 + y), uint8_t(255 - x), uint8_t(y * 7), uint8_t(x + y)};
    OwnedImage<ColorRGBA8> before;
    before.resize(16, 16);
    std::memcpy(before.pixels(), image.pixels(), size_t(image.pitch()) * 16);
    grading.drawRawLayer(image.view(), wholeOf(grading));
    EXPECT_EQ(std::memcmp(before.pixels(), image.pixels(), size_t(image.pitch()) * 16), 0);
}

TEST(ColorCorrection, TheEditorsMatrix)
{
    TestRoot root;
    UIColorCorrection grading(root.uiContext());
    grading.assignPosition({0, 0, 3, 1});
    grading.setGradingMatrix({-0.05f, 0.91f, 1.02f, 0.1f, -0.01f, 0.81f, 1.11f, 0.19f, 0, 0.9f, 1.05f, 0.1f});
    // Setting the matrix posts the element's whole rectangle as a Raw area.
    EXPECT_EQ(guitest::drain(root.uiContext().rawAreas), (std::vector<IntRect>{{0, 0, 3, 1}})) << "repaints itself";
    auto layer = filledImage<ColorRGBA8>(3, 1, {0, 0, 0, 17});
    layer.at(1, 0) = {255, 255, 255, 99};
    layer.at(2, 0) = {128, 128, 128, 200};
    // The second rectangle, (2, 0, 2, 1), has zero width.
    grading.drawRawLayer(layer.view(), std::vector<IntRect>{{0, 0, 3, 1}, {2, 0, 2, 1}});
    // Black and white stay as they are and all three pixels keep their alpha; only the mid grey
    // moves.
    EXPECT_EQ(layer.at(0, 0), (ColorRGBA8{0, 0, 0, 17}));
    EXPECT_EQ(layer.at(1, 0), (ColorRGBA8{255, 255, 255, 99}));
    EXPECT_EQ(layer.at(2, 0), (ColorRGBA8{115, 122, 125, 200}));
}

TEST(RawLayer, BlendsItsAlphaAndResamplesOncePerSize)
{
    TestRoot root;
    // Rows 1 to 6 have alpha 128, row 0 is fully transparent and row 7 is opaque.
    auto source = filledImage<ColorRGBA8>(8, 8, {200, 100, 50, 128});
    for (int32_t x = 0; x < 8; ++x) {
        source.at(x, 0) = {1, 2, 3, 0};     // transparent row
        source.at(x, 7) = {9, 8, 7, 255};   // opaque row
    }
    UIRawLayer layer(root.uiContext(), source);
    // Not hit-testable, even before it is placed.
    EXPECT_FALSE(layer.hitTest(1, 1));
    // Same size as the source, yet the first draw still resamples once to build the scaled image.
    layer.assignPosition({0, 0, 8, 8});
    auto target = filledImage<ColorRGBA8>(8, 8, {10, 20, 30, 255});
    layer.drawRawLayer(target.view(), wholeOf(layer));
    EXPECT_EQ(layer.resampleCount(), 1);
    EXPECT_EQ(target.at(3, 0), (ColorRGBA8{10, 20, 30, 255})) << "transparent leaves the layer";
    EXPECT_EQ(target.at(3, 7), (ColorRGBA8{9, 8, 7, 255})) << "opaque replaces it";
    // The scaled pixel keeps alpha 128; over the opaque target, alpha is (16384 + 32385) / 255 =
    // 48769 / 255 = 191.
    const ColorRGBA8 s = layer.scaledImage().at(3, 4);
    EXPECT_EQ(s.a, 128);
    EXPECT_EQ(target.at(3, 4).a, 191) << "(128 * 128 + 255 * 127) / 255";
    EXPECT_EQ(target.at(3, 4).r, (s.r * 128 + 10 * 127) / 255);

    // Same size again, so the scaled image is reused.
    layer.drawRawLayer(target.view(), std::vector<IntRect>{{1, 1, 2, 2}});
    EXPECT_EQ(layer.resampleCount(), 1) << "the same size resamples nothing";
    layer.assignPosition({0, 0, 7, 8});
    layer.drawRawLayer(target.view(), std::vector<IntRect>{{1, 1, 2, 2}});
    EXPECT_EQ(layer.resampleCount(), 2) << "one pixel less does";
}

TEST(RawLayer, AFailedResampleBlendsNothing)
{
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "this build can't make malloc fail";
    TestRoot root;
    auto source = filledImage<ColorRGBA8>(8, 8, {200, 100, 50, 255});
    UIRawLayer layer(root.uiContext(), source);
    layer.assignPosition({0, 0, 20, 10});
    auto target = filledImage<ColorRGBA8>(20, 20, {10, 20, 30, 255});
    // This first draw succeeds and builds the scaled image at 20 by 10.
    layer.drawRawLayer(target.view(), wholeOf(layer));
    layer.assignPosition({0, 0, 10, 20}); // the same bytes: the image keeps its block, the scratch fails
    auto poisoned = filledImage<ColorRGBA8>(20, 20, {10, 20, 30, 255});
    const auto whole = wholeOf(layer);
    {
        // While this object lives, allocations fail, so the resample cannot get its scratch
        // buffer.
        testkit::AllocationFailure failing;
        layer.drawRawLayer(poisoned.view(), whole);
    }
    // Over the element's whole 10 by 20 area the target keeps its fill, so nothing was blended.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(poisoned.at(x, y), (ColorRGBA8{10, 20, 30, 255}));
    // Allocations work again. The source is uniform and opaque, so a successful resample gives
    // exactly its colour at any pixel.
    layer.drawRawLayer(poisoned.view(), wholeOf(layer));
    EXPECT_EQ(poisoned.at(5, 5), (ColorRGBA8{200, 100, 50, 255})) << "the next draw tries again";
}

} // namespace
