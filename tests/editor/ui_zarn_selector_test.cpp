/*
 * Checks a segmented selector bound to an integer parameter that the cases show running from 0 to
 * 5, placed in a widget tree while a recorder logs the parameter's edit gestures. Presses go
 * either through the tree's click path or straight to mouseDown. They set the value from the
 * segment under the pointer, and an Alt press always sets 3. Pointer moves drive the hovered
 * segment and its repaints. Drawing tests read back pixels to check the selected, hovered and
 * normal colours.
 */
#include "editor/ui_zarn_selector.h"

#include "tests/gui/widget_fixture.h"

namespace {

using namespace zarn;
using namespace guitest;

// Members initialise in declaration order, so selectivity and tree must stay above selector, which
// is built from both.
struct SelectorFixture : ::testing::Test {
    IntegerParameter selectivity{"Selectivity", "", 3, 3, 0, 5};
    WidgetTree tree;
    UIZarnSelector& selector = tree.root.makeChild<UIZarnSelector>(tree.context(), selectivity);
    // Declared after selector, so it sees only gestures made by the tests.
    GestureRecorder recorder{&selectivity};

    // The default layout's 160 x 30 selector.
    void SetUp() override { selector.setPosition({100, 50, 260, 80}); }
};

TEST_F(SelectorFixture, PressesPickTheSegmentUnderThePointerAndStayUnhandled)
{
    struct Case {
        int32_t localX;
        MouseState state;
        int32_t expected;
    };
    // Each segment is 160 / 6 = 26.67 px wide, so x 26 is segment 0, 27 is segment 1 (27 / 26.67 =
    // 1.01), 80 is segment 3 and 159 is segment 5; each case starts from the value the previous
    // case left.
    const Case cases[] = {
        {26, {}, 0}, {27, {}, 1}, {80, {}, 3}, {159, {}, 5}, {0, {}, 0}, {10, {.altDown = true}, 3}, {159, {.altDown = true}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localX);
        // y 60 lies inside the selector's 50..80 band; the value changes even though the press is
        // not reported as handled.
        EXPECT_FALSE(tree.click(100 + c.localX, 60, c.state)) << "reported as not handled";
        EXPECT_EQ(selectivity.value(), c.expected);
        // A press on a selector takes neither drag capture nor focus.
        EXPECT_EQ(tree.context().dragged, nullptr);
        EXPECT_EQ(tree.context().focused, nullptr);
    }
    // One 'b' per press, including the last Alt press, which leaves the value at 3 unchanged.
    EXPECT_EQ(recorder.count('b'), int(std::size(cases)));
    EXPECT_TRUE(recorder.balanced(selectivity)) << recorder.kinds();
}

TEST_F(SelectorFixture, APressOutsideTheSegmentsDoesNothing)
{
    // Local x 160 is the first pixel past the last segment.
    EXPECT_EQ(selector.segmentAt(160), -1);
    EXPECT_FALSE(selector.mouseDown(170, 10, PointerButton::left, false, {}));
    EXPECT_FALSE(selector.mouseDown(170, 10, PointerButton::right, true, {.rightDown = true}));
    // Neither a left press nor a right press outside the segments opens a gesture.
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SelectorFixture, AnyButtonAndDoubleClicksSet)
{
    // Local x 140 / 26.67 = 5.25, so a right double click through the router selects segment 5.
    EXPECT_FALSE(tree.router.pointerPressed(100 + 140, 60, PointerButton::right, true, {.rightDown = true}));
    EXPECT_EQ(selectivity.value(), 5);
    EXPECT_EQ(recorder.kinds(), "bce");
}

TEST_F(SelectorFixture, HoverRepaintsOnlyWhenTheSegmentChanges)
{
    // Drains the invalidation count left over from setup.
    tree.rawInvalidations();
    tree.router.pointerMoved(110, 60, 0, 0, {});
    EXPECT_EQ(selector.hoveredSegment(), 0);
    EXPECT_GT(tree.rawInvalidations(), 0u);
    // Local x 12 is still segment 0, so nothing is invalidated.
    tree.router.pointerMoved(112, 60, 0, 0, {});
    EXPECT_EQ(tree.rawInvalidations(), 0u);
    // Local x 200 is past the selector, so hover clears to -1.
    tree.router.pointerMoved(300, 60, 0, 0, {});
    EXPECT_EQ(selector.hoveredSegment(), -1);
    EXPECT_GT(tree.rawInvalidations(), 0u);
}

TEST_F(SelectorFixture, SelectedAndHoveredSegmentsTakeTheirColours)
{
    selector.selectedColor = {200, 0, 0, 255};
    selector.hoverColor = {0, 200, 0, 255};
    selector.normalColor = {0, 0, 200, 255};
    tree.router.pointerMoved(100 + 30, 60, 0, 0, {}); // segment 1
    RawMap map(160, 30);
    map.drawAll(selector);
    // Each segment's almond is widest at mid-height, a little right of its left edge.
    auto colourOf = [&](int32_t j) { return map.raw.at(int32_t((float(j) + 0.5f) * 160.0f / 6.0f), 15); };
    EXPECT_TRUE(nearColor(colourOf(3), selector.selectedColor));
    EXPECT_TRUE(nearColor(colourOf(1), selector.hoverColor));
    EXPECT_TRUE(nearColor(colourOf(0), selector.normalColor));
    EXPECT_TRUE(nearColor(colourOf(5), selector.normalColor));
    // Local x 85 is segment 3 (85 / 26.67 = 3.19), the selected one; segment 1 loses its hover
    // colour.
    tree.router.pointerMoved(100 + 85, 60, 0, 0, {}); // hovering the selected one keeps its colour
    map.drawAll(selector);
    EXPECT_TRUE(nearColor(colourOf(3), selector.selectedColor));
    EXPECT_TRUE(nearColor(colourOf(1), selector.normalColor));
}

TEST_F(SelectorFixture, CropInvariant)
{
    // Both end values, with segment 2 hovered (local x 70) so three states are drawn.
    for (int32_t value : {0, 5}) {
        set(selectivity, value);
        tree.router.pointerMoved(100 + 70, 60, 0, 0, {});
        expectRawCropInvariant(selector);
    }
}

} // namespace
