/*
 * Tests the editor root's sizing and window handling: the default size before any window exists,
 * resizes requested through the window, the row layout of the images the pipeline uses, centring
 * inside a larger window with black columns around it, the fallback when no scale fits, and
 * opening windows by backend kind. Each test builds its own TestRoot; most open an OffscreenWindow
 * first, then drive it with resizeClientArea and runFrame and read back the root's rectangles,
 * images and window buffer.
 */
#include "gui/gui_graphics.h"

#include "tests/gui/editor_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace norix;
using namespace guitest;

// Opaque black as a 32-bit BGRA word: alpha 0xFF in the top byte and all colour bytes zero; the
// columns outside the editor must be exactly this.
constexpr uint32_t opaqueBlackBgra = 0xFF000000u;

TEST(GUIGraphicsSizes, BeforeAnyWindowTheDefaultSizeAndNoResize)
{
    TestRoot root;
    int32_t w = 0, h = 0;
    root.editorSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 550);
    // 800×550 equals the size reported above, so the request succeeds without touching any window,
    // while a different size fails while none is open.
    EXPECT_TRUE(root.resizeEditorWindow(800, 550)) << "the current size needs no window";
    EXPECT_FALSE(root.resizeEditorWindow(1600, 1100)) << "no window to resize";
    EXPECT_EQ(root.editorWindow(), nullptr);
}

TEST(GUIGraphicsSizes, ResizeThroughTheWindowReachesTheEditor)
{
    TestRoot root(ElementFlags::pbrLayer);
    OffscreenWindow& window = root.open();
    EXPECT_TRUE(root.resizeEditorWindow(800, 550));
    // Asking for the size the editor already has succeeds without sending the window a resize
    // request.
    EXPECT_EQ(window.resizeRequests(), 0) << "the same size leaves the window alone";
    EXPECT_TRUE(root.resizeEditorWindow(1600, 1100));
    EXPECT_EQ(window.resizeRequests(), 1);
    EXPECT_FALSE(window.lastResizeAlsoParents());
    EXPECT_EQ(root.currentUserSize(), (PixelSize{1600, 1100}));
    EXPECT_EQ(root.position(), (IntRect{0, 0, 1600, 1100}));
    EXPECT_EQ(root.copying.preparedWidth, 1600);
    EXPECT_EQ(root.litImage().width(), 1600);
    EXPECT_EQ(root.diffuseMap().levelCount(), 6u);
    EXPECT_EQ(root.depthMap().levelCount(), 5u);
    EXPECT_EQ(root.materialMap().levelCount(), 1u);
}

TEST(GUIGraphicsSizes, ImagesAreLaidOutForThePipeline)
{
    TestRoot root;
    root.open();
    const auto& depth = root.depthMap().level(0);
    EXPECT_EQ(depth.border(), 1);
    // Two bytes per 16-bit depth pixel across 800 columns, plus six more bytes for the one-pixel
    // border and padding.
    EXPECT_EQ(depth.pitch(), 2 * 800 + 6);
    EXPECT_EQ(root.litImage().pitch() % 16, 0);
    // 4 bytes × 803 pixels is 3212 bytes; the next multiple of 16 is 3216, which is the expected
    // pitch.
    EXPECT_EQ(root.frameImage().pitch(), 4 * (800 + 3) + 4); // rounded up to 16 bytes
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root.frameImage().pixels()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root.windowBuffer().pixels) % 16, 0u);
    // Unlike the frame image, the window buffer rows carry no padding: exactly 4 bytes per pixel.
    EXPECT_EQ(root.windowBuffer().pitch, 4 * 800);
}

TEST(GUIGraphicsSizes, FirstResizeAtTheDefaultSizeStillSetsEverythingUp)
{
    TestRoot root;
    // Calling windowResized with the root's current size must still mark the whole window pending
    // and queue one full-size dirty and lit area.
    root.windowResized(800, 550);
    EXPECT_TRUE(root.wholeWindowPending());
    ASSERT_EQ(root.pbrDirtyAreas().size(), 1u);
    EXPECT_EQ(root.pbrDirtyAreas()[0], (IntRect{0, 0, 800, 550}));
    ASSERT_EQ(root.litAreas().size(), 1u);
    EXPECT_EQ(root.litAreas()[0], (IntRect{0, 0, 800, 550}));
    EXPECT_EQ(root.pendingUpdateBounds(), (IntRect{0, 0, 800, 550}));
}

TEST(GUIGraphicsSizes, AWiderWindowCentresTheEditorBetweenBlackColumns)
{
    TestRoot root(ElementFlags::pbrLayer);
    OffscreenWindow& window = root.open();
    // 1001 − 800 leaves 201 columns; integer halving puts 100 on the left, so the editor spans x
    // 100 to 900 and the right column runs from 900 to 1000.
    window.resizeClientArea(1001, 550, false);
    EXPECT_EQ(root.userArea(), (IntRect{100, 0, 900, 550}));
    EXPECT_EQ(root.currentUserSize(), (PixelSize{800, 550}));
    const WindowBufferView buffer = root.windowBuffer();
    for (int32_t y = 0; y < 550; ++y)
        std::fill_n(buffer.row(y), 1001, 0x12345678u); // poison
    ASSERT_TRUE(window.runFrame());
    for (int32_t y : {0, 300, 549}) {
        for (int32_t x : {0, 99, 900, 1000})
            EXPECT_EQ(buffer.at(x, y), opaqueBlackBgra) << x << "," << y;
        // The default PBR drawing is a grey checkerboard, copied through the compositor.
        const uint32_t grey = (y / 8) % 2 ? 0x646464u : 0x969696u;
        // The mask drops the alpha byte, so only the colour is compared.
        EXPECT_EQ(buffer.at(100, y) & 0xFFFFFF, grey) << "the editor's first column";
        EXPECT_NE(buffer.at(899, y), opaqueBlackBgra);
    }
    // The screen's top-left corner lies in a black column, so it only turns black if the presented
    // region covers more than the editor area.
    EXPECT_EQ(window.screen().at(0, 0), opaqueBlackBgra) << "the painted bounds reached the screen";
}

TEST(GUIGraphicsSizes, ATooSmallWindowFallsBackAndCutsTheEditor)
{
    TestRoot root(ElementFlags::pbrLayer);
    OffscreenWindow& window = root.open();
    window.resizeClientArea(500, 300, false);
    // 500×300 cannot hold 800×550 at either scale, so the root keeps the first scale and clips its
    // area to the window.
    EXPECT_EQ(root.currentUserSize(), (PixelSize{800, 550})) << "the first scale when none fits";
    EXPECT_EQ(root.userArea(), (IntRect{0, 0, 500, 300}));
    ASSERT_TRUE(window.runFrame());
    EXPECT_EQ(root.windowBuffer().width, 500);
    // The compared pixel is grey, so the frame image's red channel repeated into three bytes by
    // multiplying with 0x10101 must match the screen's colour.
    EXPECT_EQ(window.screen().at(499, 299) & 0xFFFFFF, root.frameImage().at(499, 299).r * 0x10101u);
}

TEST(GUIGraphicsSizes, AWindowResizeKeepingTheUserSizeRepaintsWithoutLighting)
{
    TestRoot root(ElementFlags::pbrLayer);
    OffscreenWindow& window = root.open();
    window.runFrame();
    // Lighting calls so far, to check that the resize below adds none.
    const int lit = root.copying.lightCalls;
    window.resizeClientArea(900, 600, false);
    // (900 − 800) / 2 = 50 and (600 − 550) / 2 = 25 place the unchanged 800×550 editor in the
    // middle.
    EXPECT_EQ(root.userArea(), (IntRect{50, 25, 850, 575}));
    ASSERT_TRUE(window.runFrame());
    EXPECT_EQ(root.copying.lightCalls, lit);
    EXPECT_EQ(root.windowBuffer().at(0, 0), opaqueBlackBgra);
    // Window pixel (50, 25) is editor pixel (0, 0), whose checkerboard row 0 is 0x969696.
    EXPECT_EQ(root.windowBuffer().at(50, 25) & 0xFFFFFF, 0x969696u);
}

TEST(GUIGraphicsWindow, OpenCloseAndUnknownBackends)
{
    TestRoot root;
    // The cast value 7 opens nothing and leaves no window behind.
    EXPECT_EQ(root.openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind(7)), nullptr);
    EXPECT_EQ(root.editorWindow(), nullptr);
    // Even with null arguments the offscreen factory opens an embedded window, and the returned
    // handle is that window's native handle.
    void* handle = root.openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::x11EmbedWindowId);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle, root.editorWindow()->nativeHandle());
    root.closeEditorWindow();
    EXPECT_EQ(root.editorWindow(), nullptr);
    EXPECT_NE(root.openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault), nullptr)
        << "a later open makes a new window";
}

TEST(GUIGraphicsWindow, NoFactoryOpensNothing)
{
    // The offscreen services with the window factory removed, handed straight to a GUIGraphics
    // built on twoScales().
    EditorRootServices services = offscreenServices();
    services.windowFactory = nullptr;
    GUIGraphics root(twoScales(), 0, services);
    EXPECT_EQ(root.openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault), nullptr);
}

} // namespace
