/*
 * Tests UILogo, UILabel and the link-opening path by building widgets in a WidgetTree, driving
 * them through its router and click helper, and comparing drawn PbrMaps with an untouched map of
 * the same size. Link openings go to a replaceable opener. The RecordedLinks fixture swaps in a
 * lambda that appends to the file-scope openedLinks vector, and puts the previous opener back when
 * the test ends. The logo tests cover how emission blends by coverage, stretching and crop
 * invariance. The label tests cover moving, centring, highlight alpha and clicks, and on POSIX a
 * last test checks how the system opener passes an address.
 */
#include "gui/ui_label.h"
#include "gui/ui_logo.h"

#include "graphics/embedded_font.h"
#include "platform/link_opener.h"
#include "tests/gui/widget_fixture.h"

#include <string>
#include <vector>

namespace {

using namespace norix;
using namespace guitest;

// Filled by the recording opener: the lambdas capture nothing, so they write here, and each test
// clears it before installing one.
std::vector<std::string> openedLinks;

// Records addresses in place of the browser for the life of a test.
struct RecordedLinks : ::testing::Test {
    RecordedLinks()
    {
        openedLinks.clear();
        // replaceLinkOpener hands back the opener it displaces; the destructor reinstalls it so
        // later tests reach whatever was there before.
        previous = platform::replaceLinkOpener([](const char* address) { openedLinks.push_back(address); });
    }
    ~RecordedLinks() override { platform::replaceLinkOpener(previous); }
    platform::LinkOpener previous;
    WidgetTree tree;
};

ImageRGBA8 logoImage(int32_t w, int32_t h)
{
    ImageRGBA8 image;
    image.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.at(x, y) = ColorRGBA8{uint8_t(40 * x), 200, uint8_t(30 * y), uint8_t((x + y) % 3 == 0 ? 0 : 255)};
    return image;
}

using LogoFixture = RecordedLinks;

TEST_F(LogoFixture, EmissionGoesOverTheBackgroundByCoverage)
{
    ImageRGBA8 image;
    image.resize(3, 1);
    image.at(0, 0) = {10, 20, 30, 0};
    image.at(1, 0) = {10, 20, 30, 255};
    image.at(2, 0) = {10, 20, 30, 128};
    UILogo& logo = tree.root.makeChild<UILogo>(tree.context(), std::move(image));
    logo.setPosition({0, 0, 3, 1});
    logo.emissiveBase = 5;
    // Hovering the logo and stepping 100 × 0.015 s = 1.5 s drives the glow to full; the ASSERT
    // stops here if it did not, since lit below assumes full glow.
    tree.router.pointerMoved(1, 0, 0, 0, {});
    for (int i = 0; i < 100; ++i)
        logo.stepAnimation(0.015, 0);
    ASSERT_GT(logo.glow(), 0.99f);
    struct Case {
        const char* what;
        int32_t x;
    };
    PbrMaps maps(3, 1), background(3, 1);
    maps.drawAll(logo);
    // Worked: 255 × 40 + 128 = 10328, and 10328 >> 8 = 40, so lit is emissiveBase 5 plus 40, that
    // is 45.
    const uint8_t lit = 5 + ((255 * 40 + 128) >> 8); // s = 40 at full glow
    // Pixel 0 has alpha 0, so the whole diffuse texel must match the background, including the
    // alpha that carries emission.
    EXPECT_EQ(maps.diffuse.at(0, 0), background.diffuse.at(0, 0)) << "transparent: colour and glow kept";
    EXPECT_EQ(maps.diffuse.at(1, 0), (ColorRGBA8{10, 20, 30, lit})) << "opaque: the logo's colour and emission";
    const ColorRGBA8 d = background.diffuse.at(2, 0);
    // Pixel 2 has alpha 128: the expected alpha mixes lit and the background's alpha with weights
    // 128 and 127 out of 255.
    EXPECT_EQ(maps.diffuse.at(2, 0).a, (lit * 128 + d.a * 127) / 255) << "half covered: blended";
    // Even where it is opaque, the logo leaves depth and material as they were.
    EXPECT_EQ(maps.depth.at(1, 0), background.depth.at(1, 0));
    EXPECT_EQ(maps.material.at(1, 0), background.material.at(1, 0));
}

TEST_F(LogoFixture, StretchesToTheElementAndDrawsCropInvariant)
{
    UILogo& logo = tree.root.makeChild<UILogo>(tree.context(), logoImage(6, 4));
    logo.setPosition({0, 0, 37, 23});
    // A 6 × 4 image is resampled to the element's 37 × 23, ratios that are not whole numbers.
    EXPECT_EQ(logo.scaledImage().width(), 37);
    EXPECT_EQ(logo.scaledImage().height(), 23);
    expectPbrCropInvariant(logo);
}

TEST_F(LogoFixture, ClickOpensTheLinkOnceEvenWhenDoubled)
{
    UILogo& logo = tree.root.makeChild<UILogo>(tree.context(), logoImage(4, 4));
    logo.setPosition({0, 0, 20, 20});
    logo.link = "https://pelmar.example/zarn";
    EXPECT_TRUE(tree.click(3, 3));
    // The second call is a double-click at the same point; it is still consumed but must not open
    // the link a second time.
    EXPECT_TRUE(tree.click(3, 3, {}, true));
    EXPECT_EQ(openedLinks, std::vector<std::string>{"https://pelmar.example/zarn"});
}

TEST(LinkOpener, OnlyWebAddressesAreOpened)
{
    openedLinks.clear();
    const platform::LinkOpener previous =
        platform::replaceLinkOpener([](const char* address) { openedLinks.push_back(address); });
    // Only the two addresses with an http or https scheme and a host are expected through, with
    // the scheme matched regardless of case. Empty, host-less, file, option-like, bare-program and
    // script-scheme inputs are all dropped.
    for (const char* address : {"https://a.example/", "HTTP://b.example", "", "https://", "file:///etc/passwd",
                                "--help", "calc.exe", "javascript:alert(1)"})
        platform::openLinkInBrowser(address);
    // The previous opener is restored before the check, since this plain test has no fixture to do
    // it.
    platform::replaceLinkOpener(previous);
    EXPECT_EQ(openedLinks, (std::vector<std::string>{"https://a.example/", "HTTP://b.example"}));
}

struct LabelFixture : RecordedLinks {
    Font font{embeddedFontData()};
};

TEST_F(LabelFixture, CentreOnPointMovesAndRepaintsBothPlaces)
{
    UILabel& label = tree.root.makeChild<UILabel>(tree.context(), font, "Zarn");
    label.setPosition({0, 0, 10, 10});
    GlyphMeasure measure;
    font.forEachGlyph(0, 0, 0, 16, "Zarn", measure);
    // Half the measured glyph box in each direction, truncated by integer division.
    const int32_t hw = measure.box.width() / 2, hh = measure.box.height() / 2;
    // Called only to discard earlier invalidations, so the areas drained below come from the move
    // alone.
    tree.pbrInvalidations();
    label.centreOnPoint(100, 50);
    // Centring on (100, 50) spans 99 − hw to 101 + hw and 49 − hh to 51 + hh; for example hw = 20
    // and hh = 6 give {79, 43, 121, 57}.
    EXPECT_EQ(label.position(), (IntRect{99 - hw, 49 - hh, 101 + hw, 51 + hh}));
    // Both the old and the new rectangle are queued, the old one first.
    EXPECT_EQ(drain(tree.context().pbrAreas),
              (std::vector<IntRect>{{0, 0, 10, 10}, {99 - hw, 49 - hh, 101 + hw, 51 + hh}}));
}

TEST_F(LabelFixture, TextIsCentredAndCropInvariant)
{
    UILabel& label = tree.root.makeChild<UILabel>(tree.context(), font, "Pelmar Zarn");
    label.setInkColor({250, 250, 250, 90});
    label.setPosition({0, 0, 120, 30});
    PbrMaps maps(120, 30), background(120, 30);
    maps.drawAll(label);
    // Starts as an inverted box, so the first differing pixel sets all four edges.
    IntRect ink{120, 30, 0, 0};
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 120; ++x)
            if (!(maps.diffuse.at(x, y) == background.diffuse.at(x, y)))
                ink = {std::min(ink.minX, x), std::min(ink.minY, y), std::max(ink.maxX, x + 1), std::max(ink.maxY, y + 1)};
    // minX + maxX is twice the ink's centre, so being within 2 of the width means the left and
    // right margins differ by at most two pixels.
    EXPECT_LE(std::abs((ink.minX + ink.maxX) - 120), 2);
    EXPECT_LE(std::abs((ink.minY + ink.maxY) - 30), 2);
    // One column inside the left ink edge on the middle row, the alpha equals the ink colour's 90.
    EXPECT_EQ(maps.diffuse.at(ink.minX + 1, 15).a, 90) << "the ink's alpha is the emission";
    expectPbrCropInvariant(label);
}

TEST_F(LabelFixture, ClickableLabelHighlightsAndOpensItsLink)
{
    UILabel& plain = tree.root.makeChild<UILabel>(tree.context(), font, "x");
    plain.setPosition({0, 0, 30, 20});
    EXPECT_FALSE(tree.click(5, 5)) << "a plain label lets the click through";

    UILabel& link = tree.root.makeChild<UILabel>(tree.context(), font, "site");
    link.setPosition({40, 0, 80, 20});
    link.clickable = true;
    link.link = "https://pelmar.example/";
    // Both counters are emptied so that only the hover's repaint is counted.
    tree.rawInvalidations();
    tree.pbrInvalidations();
    tree.router.pointerMoved(50, 5, 0, 0, {});
    EXPECT_EQ(tree.pbrInvalidations(), 1u);
    EXPECT_TRUE(tree.click(50, 5));
    EXPECT_TRUE(tree.click(50, 5, {}, true));
    EXPECT_EQ(openedLinks, std::vector<std::string>{"https://pelmar.example/"});

    // Pressed and hovered: +40, not +80.
    link.setInkColor({0, 0, 0, 10});
    tree.router.pointerPressed(50, 5, PointerButton::left, false, {.leftDown = true});
    PbrMaps both(40, 20);
    both.drawAll(link);
    // The button is still held as the pointer leaves the label, so the label is pressed but no
    // longer hovered.
    tree.router.pointerMoved(200, 5, 150, 0, {.leftDown = true});
    PbrMaps pressed(40, 20);
    pressed.drawAll(link);
    tree.router.pointerReleased(200, 5, PointerButton::left, {});
    int32_t bothAlpha = -1, pressedAlpha = -1;
    const PbrMaps background(40, 20);
    // Finds the first inked column on row 10 of the hovered draw and reads that same column in
    // both maps.
    for (int32_t x = 0; x < 40 && bothAlpha < 0; ++x)
        if (!(both.diffuse.at(x, 10) == background.diffuse.at(x, 10))) {
            bothAlpha = both.diffuse.at(x, 10).a;
            pressedAlpha = pressed.diffuse.at(x, 10).a;
        }
    // With ink alpha 10, pressed and hovered gives 10 + 40 = 50, while pressed alone gives 10 + 80
    // = 90.
    EXPECT_EQ(bothAlpha, 50);
    EXPECT_EQ(pressedAlpha, 90);
}

} // namespace

#ifndef _WIN32
#include "tests/testkit/polling.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The system opener runs `xdg-open` found on PATH with the address as its single argument and no
// shell between: a stand-in on PATH records the arguments it got.
TEST(LinkOpener, PosixOpenerPassesTheAddressAsOneArgument)
{
    namespace fs = std::filesystem;
    // Named after the process ID so that parallel runs do not share the directory.
    const fs::path dir = fs::temp_directory_path() / ("zarn_xdg_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "xdg-open", record = dir / "args";
    {
        // The script writes its argument count and first argument to a temporary file and then
        // renames it, so the record appears only once it is complete.
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << record.string() << ".tmp\"\nmv \""
            << record.string() << ".tmp\" \"" << record.string() << "\"\n";
    }
    // Gives the owner execute permission so the script can be found and run from PATH.
    fs::permissions(script, fs::perms::owner_all);
    // getenv returns null when PATH is unset; that case is kept as an empty string.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    // Holds $( ), a semicolon, quotes and a space. Any shell in between would run or split it, and
    // $# would then not be 1 with the text intact.
    const std::string address = "https://a.example/?q=$(touch x); ls 'b c'";
    platform::openWithSystemBrowser(address.c_str());
    ::setenv("PATH", oldPath.c_str(), 1);
    // Polled because the record can appear after openWithSystemBrowser returns.
    ASSERT_TRUE(testkit::pollUntil([&] { return fs::exists(record); }));
    std::stringstream got;
    got << std::ifstream(record).rdbuf();
    EXPECT_EQ(got.str(), "1|" + address);
    fs::remove_all(dir);
}

} // namespace
#endif
