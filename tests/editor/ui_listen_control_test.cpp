/*
 * Exercises a listen button bound to a BoolParameter. Left clicks and right presses toggle it,
 * alt-click sets it to its default of false, and each of these is one gesture. While it is on,
 * stepAnimation advances a blink whose halves are 0.4 s each, so the period is 0.8 s. The lit half
 * shows onColor even under the pointer, and the phase pauses while the button is off. The fixture
 * gives the three colours distinct values so each state can be read from iconColor or from drawn
 * pixels.
 */
#include "editor/ui_listen_control.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>

namespace {

using namespace zarn;
using namespace guitest;

struct ListenFixture : ::testing::Test {
    BoolParameter listen{"Listen", 126, false};
    WidgetTree tree;
    UIListenControl& control = tree.root.makeChild<UIListenControl>(tree.context(), listen);
    GestureRecorder recorder{&listen};

    void SetUp() override
    {
        // The control is 30 x 31 pixels at (10, 10), so (20, 20) is inside it. The RawMap at 272
        // uses the same size.
        control.setPosition({10, 10, 40, 41});
        control.onColor = {200, 0, 0, 255};
        control.offColor = {0, 0, 200, 255};
        control.hoverColor = {0, 200, 0, 255};
    }
};

// 200 ticks of 0.015 s cover 3 s, so there are at least seven changes. A half of 0.4 s is about
// 26.7 ticks, so changes land 26 or 27 ticks apart. That is why the tolerance is one tick, 0.016.
TEST_F(ListenFixture, BlinksEveryFourTenthsOfASecondWithFifteenMillisecondTicks)
{
    tree.click(20, 20);
    ASSERT_TRUE(listen.value());
    // Reading the count here clears the invalidations left by the click, so the loop sees only
    // those caused by animation.
    tree.rawInvalidations();
    std::vector<double> changes;
    ColorRGBA8 shown = control.iconColor();
    for (int tick = 1; tick <= 200; ++tick) {
        control.stepAnimation(0.015, tick * 0.015);
        const ColorRGBA8 now = control.iconColor();
        if (!(now == shown)) {
            changes.push_back(tick * 0.015);
            EXPECT_GT(tree.rawInvalidations(), 0u) << "a change of half repaints";
        } else {
            EXPECT_EQ(tree.rawInvalidations(), 0u) << "nothing else does";
        }
        shown = now;
    }
    ASSERT_GE(changes.size(), 7u);
    EXPECT_NEAR(changes[0], 0.015, 1e-9) << "the click restarts the blink with its lit half";
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_NEAR(changes[i] - changes[i - 1], 0.4, 0.016) << i;
}

TEST_F(ListenFixture, LongTicksWrapThePhaseIntoTheRightHalf)
{
    set(listen, true);
    control.stepAnimation(2.5, 0); // 2.5 - 3 x 0.8 = 0.1: lit
    EXPECT_NEAR(control.blinkPhase(), 0.1, 1e-6);
    EXPECT_TRUE(control.blinkLit());
    // 0.1 + 0.4 = 0.5 lies in the second half of the 0.8 s period, so the icon is dark.
    control.stepAnimation(0.4, 0); // 0.5: dark
    EXPECT_FALSE(control.blinkLit());
    control.stepAnimation(0.3, 0); // exactly the period (in single precision) is not wrapped
    EXPECT_GT(control.blinkPhase(), 0.7);
}

// There are five actions: a click, two alt-clicks (the second leaves the value unchanged), a right
// press, and a left press while the right button is still held. Five begins are expected, one per
// action, whether or not the value changes.
TEST_F(ListenFixture, ClicksToggleAltSetsTheDefaultAndEachIsOneGesture)
{
    tree.click(20, 20);
    EXPECT_TRUE(listen.value());
    tree.click(20, 20, {.altDown = true});
    EXPECT_FALSE(listen.value());
    tree.click(20, 20, {.altDown = true});
    EXPECT_FALSE(listen.value());
    tree.router.pointerPressed(20, 20, PointerButton::right, true, {.rightDown = true});
    EXPECT_TRUE(listen.value());
    tree.router.pointerPressed(20, 20, PointerButton::left, false, {.leftDown = true, .rightDown = true});
    tree.router.pointerReleased(20, 20, PointerButton::left, {});
    EXPECT_FALSE(listen.value());
    EXPECT_EQ(recorder.count('b'), 5);
    EXPECT_TRUE(recorder.balanced(listen)) << recorder.kinds();
}

TEST_F(ListenFixture, TheLitHalfWinsOverThePointerAndSwitchingOffShowsItAtOnce)
{
    set(listen, true);
    tree.router.pointerMoved(20, 20, 0, 0, {});
    // 0.5 s from phase 0 falls in the dark half, so the hover colour shows. A further 0.5 s wraps
    // 1.0 to 0.2, which is lit.
    control.stepAnimation(0.5, 0);
    EXPECT_EQ(control.iconColor(), control.hoverColor) << "dark half";
    control.stepAnimation(0.5, 0);
    EXPECT_EQ(control.iconColor(), control.onColor) << "lit half";
    tree.rawInvalidations();
    set(listen, false);
    // Turning Listen off repaints at once. The icon falls back to the hover colour because the
    // pointer is still over it.
    EXPECT_GT(tree.rawInvalidations(), 0u);
    EXPECT_TRUE(control.blinkLit());
    EXPECT_EQ(control.iconColor(), control.hoverColor);
    const double phase = control.blinkPhase();
    control.stepAnimation(0.3, 0);
    EXPECT_EQ(control.blinkPhase(), phase) << "the blink rests while Listen is off";
}

TEST_F(ListenFixture, TheIconIsFilledWithItsColour)
{
    RawMap map(30, 31);
    map.drawAll(control);
    // The coordinates are local to the 30 x 31 map. Listen is false, so the icon is expected in
    // offColor.
    EXPECT_TRUE(nearColor(map.raw.at(3, 25), control.offColor)) << "left ear cup";
    EXPECT_TRUE(nearColor(map.raw.at(26, 25), control.offColor)) << "right ear cup";
    EXPECT_FALSE(nearColor(map.raw.at(15, 20), control.offColor)) << "between the cups";
}

TEST_F(ListenFixture, CropInvariant)
{
    expectRawCropInvariant(control);
    // The invariance is checked again at a larger 51 x 53 size.
    control.setPosition({10, 10, 61, 63});
    expectRawCropInvariant(control);
}

} // namespace
