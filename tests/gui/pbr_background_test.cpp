/*
 * Tests PBRBackgroundGUI, the editor root that turns background assets into diffuse, material and
 * depth maps and hands their skybox to the compositor. Background wraps it with small size rules
 * and opens an offscreen editor window, so each runFrame draws one frame; decodeCount and
 * resampleCount show when decoding and resampling happen. The tests check caching per editor and
 * per size, sharing of decoded maps between editors, the contents of the maps, placeholders and
 * logged errors for bad assets, depth from 8-bit images, allocation-free steady frames, and a
 * whole rendered scene.
 */
#include "gui/pbr_background.h"

#include "gui/background_artwork.h"

#include "core/error_log.h"
#include "gui/buffered_element.h"
#include "gui/color_correction.h"
#include "gui/pbr_compositor.h"
#include "gui/raw_layer.h"
#include "tests/gui/background_assets.h"
#include "tests/gui/editor_fixture.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace norix;
using namespace guitest;

// Counts the lines logged while it lives.
class LogCapture {
public:
    // Installs count as the log sink, keeps the previous sink for the destructor, and resets the
    // counter; lines() is a single static, so nested captures would share and reset it.
    LogCapture() { previous_ = setErrorLogSink(&count); lines() = 0; }
    ~LogCapture() { setErrorLogSink(previous_); }
    static int& lines()
    {
        // A function-local static lets count, a plain function used as the sink, reach the counter
        // without an object.
        static int n = 0;
        return n;
    }

private:
    static void count(const char*) { ++lines(); }
    ErrorLogSink previous_;
};

SizeRules smallRules()
{
    // Editor size 32 x 22 at scales 1, 2 and 3; the resize tests below step through 64 x 44 and 96
    // x 66.
    return SizeRules::listed(32, 22, {1.0f, 2.0f, 3.0f});
}

class Background : public PBRBackgroundGUI {
public:
    // services defaults to offscreenServices; tests that need the real compositor pass their own.
    Background(const BackgroundAssets& assets, EditorRootServices services = offscreenServices())
        : PBRBackgroundGUI(smallRules(), assets, services)
    {
    }
    OffscreenWindow& open()
    {
        // open returns the editor window as an OffscreenWindow, so tests can resize it and run
        // frames by hand.
        openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
        return *OffscreenWindow::from(editorWindow());
    }
};

TEST(PBRBackground, DecodesOncePerEditorAndResamplesOncePerSize)
{
    const SyntheticAssets assets;
    Background root(assets.spans());
    EXPECT_EQ(root.flags(), ElementFlags::pbrLayer | ElementFlags::animated);
    EXPECT_EQ(root.decodeCount(), 0) << "nothing before the first draw";
    OffscreenWindow& window = root.open();
    // The first frame decodes once and resamples once, at the initial 32 x 22.
    ASSERT_TRUE(window.runFrame());
    EXPECT_EQ(root.decodeCount(), 1);
    EXPECT_EQ(root.resampleCount(), 1);
    EXPECT_EQ(root.backgroundDiffuse().width(), 32);
    EXPECT_EQ(root.backgroundDepth().height(), 22);
    // Redrawing part of the pbr layer at an unchanged size reuses the resampled maps.
    root.invalidateRect({3, 3, 9, 9}, DrawLayer::pbr);
    ASSERT_TRUE(window.runFrame());
    EXPECT_EQ(root.resampleCount(), 1) << "other draws only copy";
    // Each new size resamples again from the kept decoded maps: two resizes take resampleCount
    // from 1 to 3 while decodeCount stays 1.
    window.resizeClientArea(64, 44, false);
    ASSERT_TRUE(window.runFrame());
    window.resizeClientArea(96, 66, false);
    ASSERT_TRUE(window.runFrame());
    EXPECT_EQ(root.decodeCount(), 1) << "the decoded maps are kept";
    EXPECT_EQ(root.resampleCount(), 3);
    EXPECT_EQ(root.backgroundMaterial().width(), 96);
}

TEST(PBRBackground, EditorsOverTheSameAssetsShareTheDecodedMaps)
{
    const SyntheticAssets assets, others;
    // first and second get the spans of one SyntheticAssets and third those of another, so only
    // the first two must end up with the same decodedArtwork pointer.
    Background first(assets.spans()), second(assets.spans()), third(others.spans());
    for (Background* root : {&first, &second, &third})
        ASSERT_TRUE(root->open().runFrame());
    ASSERT_NE(first.decodedArtwork(), nullptr);
    EXPECT_EQ(second.decodedArtwork(), first.decodedArtwork());
    EXPECT_NE(third.decodedArtwork(), first.decodedArtwork()) << "other assets, other maps";
    // The sharing shows in the pixels too: the two editors agree near the centre of their 32 x 22
    // maps.
    EXPECT_EQ(second.backgroundDiffuse().at(15, 11), first.backgroundDiffuse().at(15, 11));
}

TEST(PBRBackground, TheMapsCarryTheAssets)
{
    const SyntheticAssets assets;
    Background root(assets.spans());
    root.open().runFrame();
    // At the assets' own size (scale 2) Lanczos keeps the flat regions as they are.
    OffscreenWindow::from(root.editorWindow())->resizeClientArea(64, 44, false);
    // The maps below are read after this frame, so they are resampled at 64 x 44.
    OffscreenWindow::from(root.editorWindow())->runFrame();
    const auto& diffuse = root.diffuseMap().level(0);
    EXPECT_EQ(diffuse.at(15, 22), (ColorRGBA8{150, 90, 60, 0})) << "the plate, no emission";
    EXPECT_GT(diffuse.at(48, 11).a, 200) << "the glowing dot's emission is in alpha";
    EXPECT_EQ(root.depthMap().level(0).at(15, 22).l, 21000) << "16-bit depth, the plate's top";
    EXPECT_EQ(root.materialMap().level(0).at(15, 22), (ColorRGBA8{40, 230, 220, 255}));
}

TEST(PBRBackground, TheSkyboxGoesToTheCompositor)
{
    const SyntheticAssets assets;
    EditorRootServices services = offscreenServices();
    // makePBRCompositor makes the root build a PBRCompositor, so the reference dynamic_cast below
    // succeeds; a failing reference cast would throw std::bad_cast.
    services.compositorFactory = makePBRCompositor;
    Background root(assets.spans(), services);
    auto& compositor = dynamic_cast<PBRCompositor&>(root.compositor());
    // The skybox is handed over at construction, before any window opens or any frame runs.
    ASSERT_NE(compositor.skyboxPass().skybox(), nullptr);
    EXPECT_EQ(compositor.skyboxPass().skybox()->level(0).width(), 48);
}

TEST(PBRBackground, MissingOrBrokenAssetsGivePlaceholdersAndErrors)
{
    const SyntheticAssets good;
    // A PNG signature prefix followed by junk, so the depth asset is present but fails to decode.
    const std::vector<uint8_t> broken{0x89, 'P', 'N', 'G', 1, 2, 3};
    // Assets at 30 x 20, used for an emissive map whose size disagrees with the other maps.
    const SyntheticAssets otherSize(30, 20);
    // Each case gives the assets and the expected diffuse and depth at the plate pixel (15, 22),
    // plus whether the dot at (48, 11) glows: no assets give the grey placeholder and depth 15000;
    // a broken depth keeps the real diffuse and emission but falls back to 15000; a mismatched
    // emissive keeps diffuse and depth and loses the emission.
    struct Case {
        const char* what;
        BackgroundAssets assets;
        ColorRGBA8 diffuse;
        uint16_t depth;
        bool glows;
    } cases[] = {
        {"nothing at all", {}, {128, 128, 128, 0}, 15000, false},
        {"broken depth", {good.diffuse, good.emissive, good.material, broken, good.skybox}, {150, 90, 60, 0}, 15000, true},
        {"emissive of another size", {good.diffuse, otherSize.emissive, good.material, good.depth, good.skybox},
         {150, 90, 60, 0}, 21000, false},
    };
    for (const Case& c : cases) {
        // A fresh capture per case resets the line count, so each case must log at least one error
        // by itself.
        LogCapture log;
        EditorRootServices services = offscreenServices();
        services.compositorFactory = makePBRCompositor; // with its skybox pass
        Background root(c.assets, services);
        OffscreenWindow& window = root.open();
        // At 64 x 44, as in TheMapsCarryTheAssets, the good assets give that test's plate and dot
        // values.
        window.resizeClientArea(64, 44, false);
        // A bad asset must not fail the frame; it still runs and draws from the placeholders.
        ASSERT_TRUE(window.runFrame()) << c.what;
        EXPECT_GT(LogCapture::lines(), 0) << c.what;
        EXPECT_EQ(root.diffuseMap().level(0).at(15, 22), c.diffuse) << c.what;
        EXPECT_EQ(root.diffuseMap().level(0).at(48, 11).a > 200, c.glows) << c.what;
        EXPECT_EQ(root.depthMap().level(0).at(15, 22).l, c.depth) << c.what;
    }
}

TEST(PBRBackground, DepthFromEightBitImages)
{
    // A 4 x 1 greyscale image (PNG colour type 0, 8 bits); each value is widened by 257, so 255
    // becomes 65535 and 128 becomes 32896.
    const std::vector<uint8_t> grey{0, 1, 128, 255};
    const auto depth = loadDepthImage(test::makePng(4, 1, 8, 0, grey));
    ASSERT_EQ(depth.width(), 4);
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(depth.at(x, 0).l, 257 * grey[size_t(x)]);
    // Empty input gives an empty image rather than an error.
    EXPECT_TRUE(loadDepthImage({}).empty());
}

TEST(PBRBackground, AZeroSizeElementNeverDecodes)
{
    const SyntheticAssets assets;
    // The root is never opened, so it has no size, and drawing its pbr layer into 4 x 4 targets
    // must not decode anything.
    Background root(assets.spans());
    OwnedImage<ColorRGBA8> d;
    d.resize(4, 4);
    OwnedImage<ColorL16> z;
    z.resize(4, 4);
    root.drawPBRLayer(d.view(), z.view(), d.view(), std::vector<IntRect>{{0, 0, 4, 4}});
    EXPECT_EQ(root.decodeCount(), 0);
}

TEST(PBRBackground, ASteadyFrameWithTheRealCompositorAllocatesNothing)
{
    const SyntheticAssets assets;
    EditorRootServices services = offscreenServices();
    services.compositorFactory = makePBRCompositor;
    Background root(assets.spans(), services);
    OffscreenWindow& window = root.open();
    window.resizeClientArea(64, 44, false);
    auto frame = [&] {
        root.invalidateRect({10, 10, 20, 14}, DrawLayer::pbr);
        return window.runFrame();
    };
    // Three warm-up frames at 64 x 44 let every one-time allocation happen before the trap is set.
    for (int i = 0; i < 3; ++i)
        frame();
    // The trap covers only the frame that follows: the same invalidation and redraw must then
    // allocate nothing on this thread.
    testkit::AllocationTrap trap;
    EXPECT_TRUE(frame());
}

// A whole frame through the real compositor; ZARN_RENDER_DIR keeps it as editor_frame.png.
TEST(PBRBackground, RendersATestSceneThroughTheWholePipeline)
{
    // 320 x 220 assets with a single scale of 1, so the editor draws them at their own size.
    const SyntheticAssets assets(320, 220);
    EditorRootServices services = offscreenServices();
    services.compositorFactory = makePBRCompositor;
    PBRBackgroundGUI root(SizeRules::listed(320, 220, {1.0f}), assets.spans(), services);
    // A dome child on the pbr layer, placed over x 190..270 and y 120..200.
    auto& dome = root.makeChild<Dome>(root.uiContext(), ElementFlags::pbrLayer);
    dome.assignPosition({190, 120, 270, 200});
    OwnedImage<ColorRGBA8> overlay;
    overlay.resize(32, 22);
    for (int32_t y = 0; y < 22; ++y)
        for (int32_t x = 0; x < 32; ++x)
            overlay.at(x, y) = (y >= 2 && y < 4 && x >= 2 && x < 30) ? ColorRGBA8{255, 255, 255, 160} : ColorRGBA8{0, 0, 0, 0};
    auto& layer = root.makeChild<UIRawLayer>(root.uiContext(), overlay);
    layer.assignPosition({0, 0, 320, 220});
    layer.setZOrder(6);
    auto& grading = root.makeChild<UIColorCorrection>(root.uiContext());
    grading.assignPosition({0, 0, 320, 220});
    // Colour correction sits above the overlay, at z order 7, so it grades everything beneath it.
    grading.setZOrder(7);
    grading.setGradingMatrix({-0.05f, 0.91f, 1.02f, 0.1f, -0.01f, 0.81f, 1.11f, 0.19f, 0, 0.9f, 1.05f, 0.1f});
    root.openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
    OffscreenWindow& window = *OffscreenWindow::from(root.editorWindow());
    window.setPixelFormat(WindowPixelFormat::rgba);
    // A 340-wide window for a 320-wide editor: the checks read the black band at x 5 and the
    // editor pixels at screen x 10 + editor x.
    window.resizeClientArea(340, 220, false);
    ASSERT_TRUE(window.runFrame());
    const auto& screen = window.screen();
    EXPECT_EQ(screen.at(5, 100), 0xFF000000u) << "black band";
    const auto pixel = [&](int32_t x, int32_t y) {
        const uint32_t p = screen.at(x, y);
        // Screen pixels are 32-bit with red in the lowest byte, as the rgba pixel format set above
        // gives.
        return ColorRGBA8{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    };
    const ColorRGBA8 domeTop = pixel(10 + 230, 160), plate = pixel(10 + 80, 110);
    EXPECT_GT(domeTop.r, domeTop.b) << "the red dome is lit";
    EXPECT_GT(plate.r, plate.b) << "the copper plate is lit";
    // The frame is written as an 8-bit RGB PNG (colour type 2), alpha dropped.
    if (const char* dir = std::getenv("ZARN_RENDER_DIR")) {
        std::vector<uint8_t> rgb;
        for (int32_t y = 0; y < screen.height(); ++y)
            for (int32_t x = 0; x < screen.width(); ++x) {
                const ColorRGBA8 c = pixel(x, y);
                rgb.insert(rgb.end(), {c.r, c.g, c.b});
            }
        const auto png = test::makePng(uint32_t(screen.width()), uint32_t(screen.height()), 8, 2, rgb);
        std::ofstream(std::string(dir) + "/editor_frame.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
}

} // namespace
