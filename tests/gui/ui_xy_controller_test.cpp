/*
 * Tests UIXYController, a 200 x 100 pad bound to two linear parameters, by clicking, dragging and
 * hovering through the tree's router and reading back the parameters' normalized values. A
 * GestureRecorder checks that each change happens inside one opened and closed edit gesture per
 * parameter. padPosition maps a normalized pair to pad coordinates. RawMap draws show where the
 * value dot and the hover dot are painted.
 */
#include "gui/ui_xy_controller.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>

namespace {

using namespace norix;
using namespace guitest;

struct XYFixture : ::testing::Test {
    // X defaults to 0.5 and Y to 0.25; these are the values an alt-click restores.
    LinearFloatParameter x{"X", "", 0, 0.5, 0.0, 1.0};
    LinearFloatParameter y{"Y", "", 1, 0.25, 0.0, 1.0};
    WidgetTree tree;
    // Declared after x, y and tree, because add() uses all three during construction.
    UIXYController& pad = add();

    UIXYController& add()
    {
        UIXYController& p = tree.root.makeChild<UIXYController>(tree.context(), x, y);
        p.setPosition({0, 0, 200, 100});
        return p;
    }
};

TEST_F(XYFixture, ClickTable)
{
    struct Case {
        int32_t px, py;
        MouseState state;
        double x, y;
    };
    // The inner area starts 4 pixels in from each edge. Screen y grows downward while the Y value
    // grows upward, so the top row maps to 1.0.
    const std::vector<Case> cases = {
        {4, 4, {}, 0.0, 1.0},            // the inner top-left corner
        {195, 95, {}, 1.0, 0.0},          // the inner bottom-right corner (199 - 4, 99 - 4)
        {0, 99, {}, 0.0, 0.0},            // outside the inner area: clamped
        {100, 50, {.altDown = true}, 0.5, 0.25}, // alt: both defaults
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so balance is judged on that click alone.
        GestureRecorder recorder{&x, &y};
        EXPECT_TRUE(tree.click(c.px, c.py, c.state));
        EXPECT_NEAR(x.currentNormalized(), c.x, 1e-6) << c.px << "," << c.py;
        EXPECT_NEAR(y.currentNormalized(), c.y, 1e-6) << c.px << "," << c.py;
        EXPECT_TRUE(recorder.balanced(x) && recorder.balanced(y)) << recorder.kinds();
    }
}

TEST_F(XYFixture, DragFollowsThePointerAndAltFreezesIt)
{
    GestureRecorder recorder{&x, &y};
    tree.router.pointerPressed(4, 4, PointerButton::left, false, {.leftDown = true});
    // Dragging from the top-left to the bottom-right inner corner carries X to 1 and Y to 0.
    tree.router.pointerMoved(195, 95, 191, 91, {.leftDown = true});
    EXPECT_NEAR(x.currentNormalized(), 1.0, 1e-6);
    EXPECT_NEAR(y.currentNormalized(), 0.0, 1e-6);
    tree.router.pointerMoved(100, 50, -95, -45, {.leftDown = true, .altDown = true});
    EXPECT_NEAR(x.currentNormalized(), 1.0, 1e-6) << "alt-drag changes nothing";
    tree.router.pointerReleased(100, 50, PointerButton::left, {});
    EXPECT_TRUE(recorder.balanced(x) && recorder.balanced(y)) << recorder.kinds();
}

TEST_F(XYFixture, ValueDotCentreAndDotsShown)
{
    const UIXYController::Point c = pad.padPosition({0.5f, 0.5f});
    // The centre of a 200 x 100 pad is (199 / 2, 99 / 2), the midpoint between its first and last
    // pixel.
    EXPECT_FLOAT_EQ(c.x, 99.5f);
    EXPECT_FLOAT_EQ(c.y, 49.5f);
    // Setting both values to 0.5 inside gestures puts the value dot at (99, 49).
    x.openEditGesture(), y.openEditGesture();
    x.setFromEditor(0.5), y.setFromEditor(0.5);
    x.closeEditGesture(), y.closeEditGesture();

    // Whether the pad paints anything at element-local (px, py).
    auto paintedAt = [&](int32_t px, int32_t py) {
        RawMap raw(200, 100), background(200, 100);
        raw.drawAll(pad);
        return !(raw.raw.at(px, py) == background.raw.at(px, py));
    };
    EXPECT_TRUE(paintedAt(99, 49));
    EXPECT_FALSE(paintedAt(150, 80));
    tree.router.pointerMoved(150, 80, 0, 0, {});
    EXPECT_TRUE(paintedAt(150, 80)) << "hovering: a second dot under the pointer";
    EXPECT_TRUE(paintedAt(99, 49));
    tree.router.pointerPressed(150, 80, PointerButton::left, false, {.leftDown = true, .altDown = true});
    // Alt keeps the values, so a dot at (30, 30) could only be a hover dot, and none may be drawn
    // while dragging.
    tree.router.pointerMoved(30, 30, -120, -50, {.leftDown = true, .altDown = true}); // alt: values stay
    EXPECT_FALSE(paintedAt(30, 30)) << "while dragging only the value dot";
    tree.router.pointerReleased(30, 30, PointerButton::left, {});
    expectRawCropInvariant(pad);
}

TEST_F(XYFixture, PadNarrowerThanItsMarginsNeverDividesByZero)
{
    // Widths of 9 or less leave no inner area past the 4-pixel margins, and 0 x 0 is the empty
    // case.
    for (IntRect where : {IntRect{0, 0, 8, 8}, IntRect{0, 0, 9, 9}, IntRect{0, 0, 3, 40}, IntRect{0, 0, 0, 0}}) {
        pad.setPosition(where);
        EXPECT_TRUE(pad.mouseDown(1, 1, PointerButton::left, false, {}));
        // Every width in this list is 9 or less, so X is expected at 0.5 rather than at a clamped
        // edge.
        EXPECT_NEAR(x.currentNormalized(), where.width() > 9 ? 0.0 : 0.5, 1e-6) << where.width();
        const UIXYController::Point c = pad.padPosition({1.0f, 1.0f});
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
        // The map is at least 1 x 1, so the draw still runs for the empty pad.
        RawMap raw(std::max(1, where.width()), std::max(1, where.height()));
        raw.drawAll(pad);
    }
}

} // namespace
