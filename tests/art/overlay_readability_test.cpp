// Every caption and scale figure of the overlay, as the editor shows it at its design size (the
// real editor, lit and graded, on the offscreen window): tall enough to read and clearly brighter
// than the plate or the display window around it.
#include "editor/zarn_gui.h"
#include "editor/zarn_layout.h"
#include "engine/zarn_client.h"
#include "graphics/embedded_font.h"
#include "gui/offscreen_window.h"
#include "tools/art/overlay.h"
#include "tests/testkit/offscreen_screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace norix;
using namespace zarn;

OwnedImage<ColorRGBA8> renderEditor()
{
    auto client = makeClient<ZarnClient>();
    EditorRootServices services;
    services.windowFactory = OffscreenWindow::create;
    ZarnGUI editor(*client, services);
    editor.openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
    OffscreenWindow& window = *OffscreenWindow::from(editor.editorWindow());
    for (int i = 0; i < 20; ++i)
        window.runFrame();
    window.paint(true);
    return testkit::screenshot(window);
}

int luminance(ColorRGBA8 c)
{
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}

bool isText(const std::string& label)
{
    return label.find("tick") == std::string::npos && label.find("travel end") == std::string::npos;
}

TEST(OverlayText, EveryCaptionReadsAtTheDesignSize)
{
    Font font(embeddedFontData());
    const art::InkLayer overlay = art::renderOverlay(font);
    const OwnedImage<ColorRGBA8> shot = renderEditor();
    ASSERT_EQ(shot.width(), kDesignWidth);
    int checked = 0;
    for (const art::InkItem& item : overlay.items()) {
        if (!isText(item.label) || item.label.find_first_not_of("-\xE2\x88\x9E") == std::string::npos)
            continue; // marks, and the minus-infinity sign of the faders, which is a symbol
        const IntRect& box = item.bounds;
        SCOPED_TRACE("'" + item.label + "'");
        // Figures carry the scales' values: at least six rows of ink; words at least five (a
        // capital's flat top may land on a row boundary).
        const bool figures = item.label.find_first_of("0123456789") != std::string::npos;
        EXPECT_GE(box.height(), figures ? 6 : 5) << "inked height in pixels";
        // The brightest ink against the middle of what lies around the text, two pixels out.
        int ink = 0;
        for (int32_t y = box.minY; y < box.maxY; ++y)
            for (int32_t x = box.minX; x < box.maxX; ++x)
                ink = std::max(ink, luminance(shot.at(x, y)));
        std::vector<int> around;
        const IntRect ring{box.minX - 2, box.minY - 2, box.maxX + 2, box.maxY + 2};
        for (int32_t y = ring.minY; y < ring.maxY; ++y)
            for (int32_t x = ring.minX; x < ring.maxX; ++x)
                if ((y == ring.minY || y == ring.maxY - 1 || x == ring.minX || x == ring.maxX - 1) && x >= 0 &&
                    y >= 0 && x < shot.width() && y < shot.height())
                    around.push_back(luminance(shot.at(x, y)));
        ASSERT_FALSE(around.empty());
        std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
        EXPECT_GE(ink - around[around.size() / 2], 90) << "contrast of the ink with its surroundings";
        ++checked;
    }
    EXPECT_GT(checked, 60) << "titles, captions and every scale figure";
}

} // namespace
