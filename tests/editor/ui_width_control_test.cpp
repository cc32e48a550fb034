/*
 * Exercises a width control drawn as a value funnel in front of a range funnel. valueMouth turns a
 * width in percent into the mouth's edges and depth. Vertical drags widen upward, are ten times
 * finer with shift, snap to the default with alt, and hold at the ends until the pointer returns.
 * A press switches the section on, and with alt it also resets the width. Colours follow the
 * pointer first: drag, then hover, then the section state. The fixture's comment gives the
 * geometry and drag scale.
 */
#include "editor/ui_width_control.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>

namespace {

using namespace zarn;
using namespace guitest;

// A 32 x 12 control at (100, 100); width 0..400 %: one pixel of drag is 0.005 normalized, 2 %.
struct WidthFixture : ::testing::Test {
    LinearFloatParameter width{"Width", "%", 0, 100.0, 0.0, 400.0};
    BoolParameter enable{"Enable", 1, true};
    WidgetTree tree;
    UIWidthControl& control = tree.root.makeChild<UIWidthControl>(tree.context(), width, enable);
    GestureRecorder recorder{&width, &enable};

    void SetUp() override { control.setPosition({100, 100, 132, 112}); }
    void drag(int32_t y0, std::initializer_list<int32_t> steps, MouseState held = {.leftDown = true})
    {
        tree.router.pointerPressed(110, y0, PointerButton::left, false, held);
        int32_t y = y0;
        for (int32_t dy : steps) {
            y += dy;
            tree.router.pointerMoved(110, y, 0, dy, held);
        }
        tree.router.pointerReleased(110, y, PointerButton::left, {});
    }
};

TEST_F(WidthFixture, TheValueFunnelsMouthFollowsTheWidth)
{
    struct Case {
        double percent;
        float left, right, depth;
    };
    // The edges stay centred on x = 16. The half-width is 0.96 + 6.272 for each 100 % of width:
    // 0.96 at 0 %, 7.232 at 100 % and 13.504 at 200 %. Above 200 % the mouth stops widening and
    // the depth shrinks instead, from 12 to 6 at 400 %.
    const Case cases[] = {
        {0.0, 15.04f, 16.96f, 12.0f},
        {100.0, 8.768f, 23.232f, 12.0f},
        {200.0, 2.496f, 29.504f, 12.0f},
        {400.0, 2.496f, 29.504f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        const UIWidthControl::Mouth m = control.valueMouth(c.percent);
        EXPECT_NEAR(m.left, c.left, 1e-4);
        EXPECT_NEAR(m.right, c.right, 1e-4);
        EXPECT_NEAR(m.depth, c.depth, 1e-5);
    }
}

TEST_F(WidthFixture, DragsNarrowDownwardsAndStickAtTheEnds)
{
    drag(106, {-10}); // up 10 pixels: +20 %
    EXPECT_NEAR(width.value(), 120.0, 1e-4);
    // With shift, 14 pixels down at 0.2 % per pixel take 2.8 % off, giving 117.2 %.
    drag(106, {10, 4}, {.leftDown = true, .shiftDown = true}); // ten times finer
    EXPECT_NEAR(width.value(), 117.2, 1e-4);
    // The next move snaps the width to the 100 % default, whatever its size.
    drag(106, {-3}, {.leftDown = true, .altDown = true});
    EXPECT_NEAR(width.value(), 100.0, 1e-6) << "alt snaps to the default on the next move";
    tree.router.pointerPressed(110, 106, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(110, 166, 0, 60, {.leftDown = true}); // pushed past 0 at local y 66
    tree.router.pointerMoved(110, 186, 0, 20, {.leftDown = true});
    tree.router.pointerMoved(110, 176, 0, -10, {.leftDown = true});
    EXPECT_DOUBLE_EQ(width.value(), 0.0) << "held until the pointer is back where 0 was reached";
    // Once the pointer is live again, each further 10 pixels up adds 20 %.
    tree.router.pointerMoved(110, 166, 0, -10, {.leftDown = true});
    EXPECT_NEAR(width.value(), 20.0, 1e-4);
    tree.router.pointerMoved(110, 156, 0, -10, {.leftDown = true});
    EXPECT_NEAR(width.value(), 40.0, 1e-4);
    tree.router.pointerReleased(110, 146, PointerButton::left, {});
    EXPECT_TRUE(recorder.balanced(width)) << recorder.kinds();
}

TEST_F(WidthFixture, TheNextDragIsLiveAfterADragEndedAtAnEnd)
{
    // The drag reaches 0 and is pushed on past it. After the release, below() is expected to be
    // reset, so the next 5-pixel drag adds 10 % at once.
    drag(106, {60, 30});
    EXPECT_DOUBLE_EQ(width.value(), 0.0);
    EXPECT_EQ(control.stickyEnds().below(), INFINITY);
    drag(110, {-5});
    EXPECT_NEAR(width.value(), 10.0, 1e-4);
}

TEST_F(WidthFixture, APressSwitchesTheSectionOnAndAltResetsTheWidth)
{
    set(enable, false);
    set(width, 300.0);
    recorder.events.clear();
    // On a disabled control, one right press with alt turns the section on, resets the width and
    // makes the control the dragged widget.
    tree.router.pointerPressed(110, 106, PointerButton::right, false, {.rightDown = true, .altDown = true});
    EXPECT_TRUE(enable.value());
    EXPECT_DOUBLE_EQ(width.value(), 100.0);
    EXPECT_EQ(tree.context().dragged, &control);
    tree.router.pointerReleased(110, 106, PointerButton::right, {});
    EXPECT_EQ(recorder.kinds(), "bcebcebe");
    // A right press during a left drag: the router ends the first drag before the second begins.
    tree.router.pointerPressed(110, 106, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerPressed(110, 106, PointerButton::right, true, {.leftDown = true, .rightDown = true});
    tree.router.pointerReleased(110, 106, PointerButton::left, {});
    EXPECT_TRUE(recorder.balanced(width)) << recorder.kinds();
    EXPECT_TRUE(recorder.balanced(enable)) << recorder.kinds();
}

TEST_F(WidthFixture, PointerColoursWinOverTheSectionState)
{
    control.onColor = {1, 1, 1, 255};
    control.disabledColor = {2, 2, 2, 255};
    control.hoverColor = {3, 3, 3, 255};
    control.dragColor = {4, 4, 4, 255};
    RawMap map(32, 12);
    // The lambda redraws the map and returns the pixel at the centre of the control.
    auto centre = [&] {
        map.drawAll(control);
        return map.raw.at(16, 6);
    };
    set(enable, false);
    EXPECT_TRUE(nearColor(centre(), control.disabledColor));
    tree.router.pointerMoved(110, 106, 0, 0, {});
    EXPECT_TRUE(nearColor(centre(), control.hoverColor));
    // The dragged colour wins over hover. The drag is cleared before the pointer moves away so
    // that on 864 only the section state decides the colour.
    tree.context().dragged = &control;
    EXPECT_TRUE(nearColor(centre(), control.dragColor));
    tree.context().dragged = nullptr;
    tree.router.pointerMoved(10, 10, 0, 0, {});
    set(enable, true);
    EXPECT_TRUE(nearColor(centre(), control.onColor));
}

// With its section off the control is greyed, but the value funnel must still stand out from the
// range funnel behind it (with the class's colours they were the same grey).
TEST_F(WidthFixture, ASwitchedOffControlStillShowsItsWidth)
{
    set(enable, false);
    RawMap map(32, 12);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 32; ++x)
            map.raw.at(x, y) = {45, 45, 45, 255};
    map.drawAll(control);
    // At the default 100 %, x 16 is inside the value mouth, which spans 8.768 to 23.232. x 3 is
    // outside it but inside the widest mouth, 2.496 to 29.504.
    const ColorRGBA8 value = map.raw.at(16, 1), rangeOnly = map.raw.at(3, 1);
    EXPECT_GE(int(value.g) - int(rangeOnly.g), 40) << "value funnel against the range funnel";
}

TEST_F(WidthFixture, CropInvariant)
{
    // The invariance is checked at the narrowest, default and widest values, then once more at a
    // larger 64 x 24 size.
    for (double w : {0.0, 100.0, 400.0}) {
        set(width, w);
        expectRawCropInvariant(control);
    }
    control.setPosition({100, 100, 164, 124});
    expectRawCropInvariant(control);
}

} // namespace
