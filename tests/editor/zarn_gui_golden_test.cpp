// The default editor rendered headless (offscreen window, the real compositor) at 800 x 550 and at
// scale 1.5, written as PNG for review and compared with the stored pictures by a perceptual
// tolerance: the lighting may differ by a step between processors, the picture may not.
#include "editor/zarn_gui.h"
#include "engine/zarn_client.h"
#include "graphics/image_decoding.h"
#include "gui/offscreen_window.h"
#include "tests/editor/display_fixture.h"
#include "tests/testkit/offscreen_screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace norix;
using namespace zarn;


// Builds a client and an editor whose windows come from the offscreen factory, opens the editor
// window and sizes it. The 20 frames are meant to let every animation settle. Then it paints and
// returns the screenshot. The resize is skipped when the width already matches, so the opened
// window's height is trusted along with its width.
OwnedImage<ColorRGBA8> renderDefaultEditor(int32_t width, int32_t height)
{
    auto client = makeClient<ZarnClient>();
    EditorRootServices services;
    services.windowFactory = OffscreenWindow::create;
    ZarnGUI editor(*client, services);
    editor.openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
    OffscreenWindow& window = *OffscreenWindow::from(editor.editorWindow());
    if (window.width() != width)
        window.resizeClientArea(width, height, false);
    for (int i = 0; i < 20; ++i) // long enough for every animation to settle
        window.runFrame();
    window.paint(true);
    return testkit::screenshot(window);
}

// Result of comparing two equally sized pictures, ignoring alpha.
struct Difference {
    double meanAbsolute = 0; // per channel, 0..255
    double badFraction = 0;  // pixels whose largest channel difference exceeds 24
};

// Expects b to be at least as large as a. For a pixel off by (30, 0, 0), the sum gains 30, which
// is 10 per channel in the mean, and the pixel counts as bad since 30 > 24.
Difference compare(const OwnedImage<ColorRGBA8>& a, const OwnedImage<ColorRGBA8>& b)
{
    Difference d;
    double sum = 0;
    int64_t bad = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x) {
            const ColorRGBA8 p = a.at(x, y), q = b.at(x, y);
            const int dr = std::abs(p.r - q.r), dg = std::abs(p.g - q.g), db = std::abs(p.b - q.b);
            sum += dr + dg + db;
            bad += std::max({dr, dg, db}) > 24;
        }
    // Computed in double so the pixel count cannot overflow an int multiply.
    const double pixels = double(a.width()) * a.height();
    d.meanAbsolute = sum / (3 * pixels);
    d.badFraction = double(bad) / pixels;
    return d;
}

// Each parameter is a window width and height.
class EditorGolden : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(EditorGolden, LooksLikeTheStoredPicture)
{
    const auto [width, height] = GetParam();
    // For example "zarn_editor_800x550.png".
    const std::string name = "zarn_editor_" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    const OwnedImage<ColorRGBA8> shot = renderDefaultEditor(width, height);
    ASSERT_EQ(shot.width(), width);
    // Written before any comparison, so a picture to review exists even when the stored one is
    // missing or differs; view() needs a non-const image.
    ASSERT_TRUE(displaytest::writePng(name, const_cast<OwnedImage<ColorRGBA8>&>(shot).view())) << "written for review in the working folder";

    std::ifstream in(std::string(ZARN_EDITOR_GOLDEN_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << "no stored picture; review " << name << " and store it under tests/editor/golden/";
    // Reads the whole stored PNG into memory for decoding.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const OwnedImage<ColorRGBA8> golden = decodeImageToRGBA8(bytes.data(), int64_t(bytes.size()));
    ASSERT_EQ(golden.width(), width);
    ASSERT_EQ(golden.height(), height);
    const Difference d = compare(shot, golden);
    // At 800 x 550 (440000 pixels), the bad-pixel bound allows fewer than 880 pixels over the
    // per-channel step.
    EXPECT_LT(d.meanAbsolute, 1.0);
    EXPECT_LT(d.badFraction, 0.002);
}

// 1200 x 825 is the 800 x 550 design at scale 1.5.
INSTANTIATE_TEST_SUITE_P(Scales, EditorGolden,
                         ::testing::Values(std::pair{800, 550}, std::pair{1200, 825}));

} // namespace
