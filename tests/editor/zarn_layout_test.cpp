/*
 * Checks the editor layout tables by turning each placement into integer pixels with widgetRect
 * for a given editor size. At the design size of 800 x 550 every entry must give its design
 * rectangle or the fixed rectangle its rule implies. Scaling must round half away from zero, and
 * only the corner and whole-editor layers may depend on the height. Knobs and switches must stay
 * off every section's display window. The tests walk editorLayout() and panelSections(), so a new
 * entry in either table is checked without a new test.
 */
#include "editor/zarn_layout.h"

#include <gtest/gtest.h>

using namespace zarn;
using norix::IntRect;

namespace {

// Converts by plain truncation, so it equals widgetRect at 800 x 550 only where the design corners
// are whole numbers.
IntRect designAsInts(EditorWidget widget)
{
    const DesignRect d = placementOf(widget).design;
    return {int32_t(d.x1), int32_t(d.y1), int32_t(d.x2), int32_t(d.y2)};
}

// The five neon edge strips are left out of the exact comparison because their rectangles are
// checked on their own. At 800 wide the comp strip rounds to one pixel wide and the expand strip
// to nothing.
bool isNeonEdge(EditorWidget w)
{
    return w == EditorWidget::neonCompEdge || w == EditorWidget::neonExpandEdge ||
           w == EditorWidget::neonSidechainEdge || w == EditorWidget::neonOutputEdge ||
           w == EditorWidget::neonVintageEdge;
}

} // namespace

TEST(EditorLayout, DesignSizeGivesTheDesignRectangles)
{
    // Each rule has its own expected rectangle at 800 x 550. The resizer corner is the
    // bottom-right 26 x 26 pixels (800 - 774, 550 - 524), and wholeEditor covers the whole editor.
    for (const WidgetPlacement& p : editorLayout()) {
        const IntRect r = widgetRect(p.widget, 800, 550);
        switch (p.rule) {
        case PlacementRule::scaled:
            if (!isNeonEdge(p.widget)) {
                EXPECT_EQ(r, designAsInts(p.widget)) << p.name;
            }
            break;
        case PlacementRule::scaledByTwoThirds:
            EXPECT_EQ(r, (IntRect{174, 279, 190, 294})) << p.name;
            break;
        case PlacementRule::resizerCorner:
            EXPECT_EQ(r, (IntRect{774, 524, 800, 550})) << p.name;
            break;
        case PlacementRule::wholeEditor:
            EXPECT_EQ(r, (IntRect{0, 0, 800, 550})) << p.name;
            break;
        }
    }
    EXPECT_EQ(placementOf(EditorWidget::gainMap).name, "gainMap");
    // The comp strip at design size is one pixel wide at the left border and 154 pixels tall (268
    // - 114).
    EXPECT_EQ(widgetRect(EditorWidget::neonCompEdge, 800, 550), (IntRect{0, 114, 1, 268}));
}

TEST(EditorLayout, NeonEdgeStripsRoundToNothingOrOnePixel)
{
    const EditorWidget edges[] = {EditorWidget::neonCompEdge, EditorWidget::neonExpandEdge,
                                  EditorWidget::neonSidechainEdge, EditorWidget::neonOutputEdge,
                                  EditorWidget::neonVintageEdge};
    struct Case {
        int32_t width;
        int emptyCount; // in the order above: comp, expand, sidechain, output, vintage
        bool empty[5];
    };
    // Heights use integer division, for example 700 x 550 / 800 = 481 and 600 x 550 / 800 = 412.
    // As the width shrinks from 800 to 700 to 600, the number of strips that round to nothing
    // grows from 1 to 3 to 5.
    const Case cases[] = {
        {800, 1, {false, true, false, false, false}},
        {700, 3, {true, true, true, false, false}},
        {600, 5, {true, true, true, true, true}},
    };
    for (const Case& c : cases)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(widgetRect(edges[i], c.width, c.width * 550 / 800).empty(), c.empty[i])
                << "width " << c.width << " strip " << i;
    // Widths at or below 800 are skipped, since there a strip may round to nothing as the table
    // above shows. Above it, every strip must be exactly one pixel wide.
    for (float scale : kEditorScales) {
        const auto width = int32_t(800 * scale);
        if (width <= 800)
            continue;
        for (EditorWidget edge : edges)
            EXPECT_EQ(widgetRect(edge, width, 550).width(), 1) << width;
    }
}

TEST(EditorLayout, ScalesRoundHalfAwayFromZeroInSinglePrecision)
{
    EXPECT_EQ(kEditorScales.size(), 11u);
    EXPECT_FLOAT_EQ(kEditorScales[9], 1.825f);
    // 27 x 1.125 = 30.375, 534 x 1.125 = 600.75; listen: 261 x 0.75 = 195.75.
    EXPECT_EQ(widgetRect(EditorWidget::logo, 900, 619), (IntRect{30, 563, 74, 601}));
    EXPECT_EQ(widgetRect(EditorWidget::listenControl, 1200, 825), (IntRect{261, 418, 285, 441}));
    // Halves round away from zero, giving 0.5 to 1, 1.5 to 2, 2.5 to 3 and 3.5 to 4, where
    // rounding half to even would give 0, 2, 2 and 4.
    EXPECT_EQ(scaleDesignRect({0.5f, 1.5f, 2.5f, 3.5f}, 1.0f), (IntRect{1, 2, 3, 4}));
    // The 1.75f in the expected spacing is 1400 / 800. The spacing is multiplied in double and
    // then narrowed to float, and the expectation repeats that order so it can be compared
    // exactly.
    const HintTextStyle hint = globalHintTextStyle(layoutScale(1400));
    EXPECT_FLOAT_EQ(hint.textSize, 24.5f);
    EXPECT_EQ(hint.letterSpacing, float(double(1.75f) * 0.2));
}

// At width 1000 the heights 688 (1000 x 550 / 800 = 687.5, rounded) and 700 differ. Every other
// placement must give the same rectangle for both, so those widgets take their scale from the
// width alone.
TEST(EditorLayout, OnlyTheCornerAndFullEditorLayersFollowTheHeight)
{
    for (const WidgetPlacement& p : editorLayout()) {
        const bool follows = p.rule == PlacementRule::resizerCorner || p.rule == PlacementRule::wholeEditor;
        EXPECT_EQ(widgetRect(p.widget, 1000, 688) != widgetRect(p.widget, 1000, 700), follows) << p.name;
    }
}

// For each section with a non-empty window, the wider of its two plates is used if it is at least
// as wide as the window, and the window must lie fully inside that plate.
TEST(EditorLayout, SectionWindowsLieOnTheirPlatesAndClearOfOtherControls)
{
    for (const SectionPlate& s : panelSections()) {
        if (s.window.x2 <= s.window.x1)
            continue;
        const DesignRect& plate = s.plate[0].x2 - s.plate[0].x1 >= s.window.x2 - s.window.x1 ? s.plate[0] : s.plate[1];
        EXPECT_LE(plate.x1, s.window.x1) << s.name;
        EXPECT_GE(plate.x2, s.window.x2) << s.name;
        EXPECT_LE(plate.y1, s.window.y1) << s.name;
        EXPECT_GE(plate.y2, s.window.y2) << s.name;
    }
    // The knobs and switches sit on plates, never on a display window.
    for (const WidgetPlacement& p : editorLayout()) {
        // Knobs and switches are found only by "Knob" or "Switch" in their names, so a control
        // named otherwise is not checked here.
        if (p.name.find("Knob") == std::string_view::npos && p.name.find("Switch") == std::string_view::npos)
            continue;
        const IntRect widget = widgetRect(p.widget, 800, 550);
        for (const SectionPlate& s : panelSections()) {
            // Window corners are truncated the same way as in designAsInts and compared at the
            // design size.
            const IntRect window{int32_t(s.window.x1), int32_t(s.window.y1), int32_t(s.window.x2), int32_t(s.window.y2)};
            EXPECT_TRUE(widget.intersected(window).empty()) << p.name << " on " << s.name;
        }
    }
}
