/*
 * Tests UIOnOffSwitch bound to a BoolParameter. Clicks toggle or reset the parameter, each inside
 * one edit gesture, and the look eases towards the parameter's state through stepAnimation.
 * Drawing fills a depth ramp inside a margin-inset paddle, and orientation sets the ramp's
 * direction. The fixture adds switches to its tree, and settle steps long enough for the easing to
 * finish.
 */
#include "gui/ui_on_off_switch.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>

namespace {

using namespace norix;
using namespace guitest;

struct SwitchFixture : ::testing::Test {
    BoolParameter power{"Power", 0, false};
    WidgetTree tree; // after the parameters: its widgets detach from them

    UIOnOffSwitch& addSwitch(IntRect where = {0, 0, 20, 30})
    {
        auto& s = tree.root.makeChild<UIOnOffSwitch>(tree.context(), power);
        s.setPosition(where);
        return s;
    }
    void settle(UIOnOffSwitch& s)
    {
        // 400 steps of 0.015 s make 6 s of animation.
        for (int i = 0; i < 400; ++i)
            s.stepAnimation(0.015, 0);
    }
};

TEST_F(SwitchFixture, ClickTogglesInOneGestureAndAltClickSetsTheDefault)
{
    addSwitch();
    GestureRecorder recorder{&power};
    EXPECT_TRUE(tree.click(3, 3));
    EXPECT_TRUE(power.value());
    EXPECT_TRUE(tree.click(3, 3, {.altDown = true}));
    EXPECT_FALSE(power.value());
    EXPECT_TRUE(tree.click(3, 3, {.altDown = true})) << "already the default: still one gesture";
    // Three identical three-event sequences, one per click, including the last click, which
    // changes nothing.
    EXPECT_EQ(recorder.kinds(), "bcebcebce");
    EXPECT_TRUE(recorder.balanced(power));
}

TEST_F(SwitchFixture, DoubleClickTogglesOnce)
{
    addSwitch();
    tree.click(5, 5);
    // The first click turns the switch on; the double-click that follows must not turn it off
    // again.
    tree.click(5, 5, {}, true);
    EXPECT_TRUE(power.value());
}

TEST_F(SwitchFixture, AnimationFollowsTheParameter)
{
    UIOnOffSwitch& s = addSwitch();
    power.openEditGesture();
    power.setFromEditor(true);
    power.closeEditGesture();
    EXPECT_EQ(s.animation(), 0.0f) << "the parameter, not the click, drives the look";
    s.stepAnimation(0.1, 0);
    // One 0.1 s step covers 1 − e^−1 ≈ 0.632 of the way.
    EXPECT_NEAR(s.animation(), 1.0f - std::exp(-1.0f), 1e-6);
    settle(s);
    EXPECT_GT(s.animation(), 0.99f) << "eases until a step moves less than 0.001";
}

TEST_F(SwitchFixture, DepthRampRocksWithTheStateAlongTheOrientation)
{
    UIOnOffSwitch& s = addSwitch({0, 0, 20, 30});
    PbrMaps off(20, 30);
    off.drawAll(s);
    // Paddle [2, 18) x [3, 27): off runs from 30000 at the top to near 0 at the bottom.
    EXPECT_EQ(UIOnOffSwitch::paddleRect(20, 30), (IntRect{2, 3, 18, 27}));
    EXPECT_EQ(off.depth.at(5, 3).l, 30000);
    EXPECT_LT(off.depth.at(5, 26).l, 1500);
    EXPECT_EQ(off.depth.at(0, 0).l, 0) << "the margin gets the base depth";
    EXPECT_EQ(off.diffuse.at(1, 1), PbrMaps(20, 30).diffuse.at(1, 1)) << "the margin keeps the background";
    // Off leaves the diffuse alpha, which is the emission, at 0.
    EXPECT_EQ(off.diffuse.at(5, 5), (ColorRGBA8{230, 80, 43, 0}));
    EXPECT_EQ(off.material.at(5, 5), (ColorRGBA8{192, 10, 128, 255}));

    power.openEditGesture();
    power.setFromEditor(true);
    power.closeEditGesture();
    settle(s);
    // Orientation 1 runs the ramp across x instead of down y.
    s.orientation = 1;
    PbrMaps on(20, 30);
    on.drawAll(s);
    EXPECT_LT(on.depth.at(2, 10).l, 300) << "left edge: e0, low when on";
    EXPECT_GT(on.depth.at(17, 10).l, 27000) << "right edge: towards e1";
    EXPECT_EQ(on.depth.at(9, 4).l, on.depth.at(9, 25).l) << "constant along y";
    EXPECT_EQ(on.diffuse.at(5, 5).a, 198);
}

TEST_F(SwitchFixture, HoverAddsEmission)
{
    UIOnOffSwitch& s = addSwitch();
    tree.router.pointerMoved(4, 4, 0, 0, {});
    PbrMaps maps(20, 30);
    maps.drawAll(s);
    // Hover alone lifts the emission of an off switch from 0 to 40.
    EXPECT_EQ(maps.diffuse.at(5, 5).a, 40);
}

TEST_F(SwitchFixture, TinySwitchesFollowThePaddleRule)
{
    // Below 5 pixels the 10 % margin rounds away: a 4-pixel side has no margin, a 1-pixel one
    // a one-pixel paddle; nothing is drawn outside the element.
    EXPECT_EQ(UIOnOffSwitch::paddleRect(4, 4), (IntRect{0, 0, 4, 4}));
    // Five pixels give a one-pixel margin on the start side only.
    EXPECT_EQ(UIOnOffSwitch::paddleRect(5, 5), (IntRect{1, 1, 5, 5}));
    EXPECT_EQ(UIOnOffSwitch::paddleRect(0, 0), (IntRect{0, 0, 0, 0}));
    UIOnOffSwitch& s = addSwitch({0, 0, 1, 1});
    PbrMaps maps(1, 1);
    maps.drawAll(s);
    // A 1 × 1 switch is all paddle and gets the top value of the off ramp.
    EXPECT_EQ(maps.depth.at(0, 0).l, 30000);
}

TEST_F(SwitchFixture, PartialDrawsEqualTheFullDraw)
{
    UIOnOffSwitch& s = addSwitch({0, 0, 23, 31});
    // Steps on either side of the change leave the animation part way, so both orientations are
    // checked between states.
    s.stepAnimation(0.03, 0);
    power.openEditGesture();
    power.setFromEditor(true);
    power.closeEditGesture();
    s.stepAnimation(0.03, 0);
    for (int32_t orientation : {0, 1}) {
        s.orientation = orientation;
        expectPbrCropInvariant(s);
    }
}

} // namespace
