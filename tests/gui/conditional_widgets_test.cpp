/*
 * Tests the conditional knob and switch. Such a widget is active only while every condition (a
 * parameter equal to a required value) holds, reports -1 when it has none, and accepts at most two
 * conditions. While inactive it still reacts to input but draws with greyed or substitute colours.
 * Optional flags force unmet conditions on click, or let clicks fall through while the widget is
 * inactive. Parameters change through set(), one full gesture each, and GestureRecorder counts the
 * gestures.
 */
#include "gui/ui_cond_knob.h"
#include "gui/ui_cond_switch.h"

#include "tests/gui/widget_fixture.h"

namespace {

using namespace norix;
using namespace guitest;

struct CondFixture : ::testing::Test {
    LinearFloatParameter amount{"Amount", "%", 0, 0.5, 0.0, 1.0};
    BoolParameter enable{"Enable", 1, false};
    IntegerParameter band{"Band", "", 2, 1, 0, 3};
    BoolParameter bypass{"Bypass", 3, false};
    WidgetTree tree; // after the parameters: its widgets detach from them

    UICondKnob& addKnob()
    {
        auto& k = tree.root.makeChild<UICondKnob>(tree.context(), amount);
        k.setPosition({0, 0, 40, 40});
        return k;
    }
    UICondSwitch& addSwitch()
    {
        auto& s = tree.root.makeChild<UICondSwitch>(tree.context(), bypass);
        s.setPosition({0, 0, 20, 20});
        return s;
    }
};

TEST_F(CondFixture, ActiveFollowsTheConditions)
{
    struct Case {
        const char* what;
        bool enableValue;
        int32_t bandValue;
        int32_t active;
    };
    UICondKnob& knob = addKnob();
    EXPECT_EQ(knob.active(), -1) << "no condition yet";
    ASSERT_TRUE(knob.addCondition(enable, 1));
    ASSERT_TRUE(knob.addCondition(band, 2));
    EXPECT_FALSE(knob.addCondition(band, 1)) << "a third condition is refused";
    // The last case drops back from both conditions to only the second, so losing one condition is
    // enough to deactivate.
    for (const Case& c : {Case{"neither", false, 1, 0}, Case{"first only", true, 1, 0},
                          Case{"second only", false, 2, 0}, Case{"both", true, 2, 1}, Case{"first lost", false, 2, 0}}) {
        set(enable, c.enableValue);
        set(band, c.bandValue);
        EXPECT_EQ(knob.active(), c.active) << c.what;
    }
    // Reading the count here discards the repaints from the loop, so the check below sees only
    // what the two band changes cause.
    tree.pbrInvalidations();
    set(band, 3);
    set(band, 1);
    EXPECT_EQ(tree.pbrInvalidations(), 0u) << "inactive stays inactive: nothing repainted";
}

TEST_F(CondFixture, InactiveKnobStillTurnsAndDrawsGrey)
{
    UICondKnob& knob = addKnob();
    knob.addCondition(enable, 1);
    ASSERT_EQ(knob.active(), 0);
    tree.router.pointerPressed(20, 20, PointerButton::left, false, {.leftDown = true});
    // An 8-pixel upward drag moves the inactive knob's value to 0.55.
    tree.router.pointerMoved(20, 12, 0, -8, {.leftDown = true});
    tree.router.pointerReleased(20, 12, PointerButton::left, {});
    EXPECT_NEAR(amount.value(), 0.55, 1e-6);
    tree.router.pointerLeftWindow(); // no hover glow in the comparisons below

    // The grey look is the plain knob's drawing with greyed trail colours and a darker body.
    UIKnob& reference = tree.root.makeChild<UIKnob>(tree.context(), amount);
    reference.setPosition({0, 0, 40, 40});
    // (230 + 80 + 43 + 1) >> 2 is 354 >> 2 = 88 on each channel.
    reference.trailDiffuseLit = {(230 + 80 + 43 + 1) >> 2, (230 + 80 + 43 + 1) >> 2, (230 + 80 + 43 + 1) >> 2, 192};
    reference.trailDiffuseUnlit = {52, 52, 52, 8};
    reference.bodyDiffuse = {209, 211, 212, 0};
    PbrMaps inactive(40, 40), expected(40, 40);
    inactive.drawAll(knob);
    expected.drawAll(reference);
    EXPECT_TRUE(sameInside(inactive.diffuse, expected.diffuse, expected.diffuse, {}));

    // With greying off, the inactive knob instead paints the trail and body in flat 128 grey,
    // matched here by a reference given those colours.
    knob.greyWhenInactive = false;
    reference.trailDiffuseLit = reference.trailDiffuseUnlit = reference.bodyDiffuse = {128, 128, 128, 0};
    PbrMaps substitute(40, 40), expectedSubstitute(40, 40);
    substitute.drawAll(knob);
    expectedSubstitute.drawAll(reference);
    EXPECT_TRUE(sameInside(substitute.diffuse, expectedSubstitute.diffuse, expectedSubstitute.diffuse, {}));

    set(enable, true);
    EXPECT_EQ(knob.active(), 1);
    // Once active, the conditional knob must draw exactly like a plain UIKnob with default
    // colours.
    PbrMaps active(40, 40), plain(40, 40);
    active.drawAll(knob);
    UIKnob& original = tree.root.makeChild<UIKnob>(tree.context(), amount);
    original.setPosition({0, 0, 40, 40});
    plain.drawAll(original);
    EXPECT_TRUE(sameInside(active.diffuse, plain.diffuse, plain.diffuse, {}));
    expectPbrCropInvariant(knob);
}

TEST_F(CondFixture, ActivateOnClickForcesOnlyUnmetConditionsInOneGestureEach)
{
    UICondKnob& knob = addKnob();
    knob.activateOnClick = true;
    knob.addCondition(enable, 1);
    GestureRecorder recorder{&enable, &amount};
    // A click the knob does not handle returns false and forces nothing. A handled click sets
    // enable to 1 in its own gesture, separate from the drag gesture on amount.
    EXPECT_FALSE(tree.click(1, 1)) << "an unhandled corner click forces nothing";
    EXPECT_TRUE(tree.click(20, 20));
    EXPECT_EQ(knob.active(), 1);
    EXPECT_EQ(recorder.count('b', &enable), 1);
    EXPECT_EQ(recorder.count('b', &amount), 1) << "the drag's gesture went on as usual";
    EXPECT_TRUE(tree.click(20, 20));
    EXPECT_EQ(recorder.count('b', &enable), 1) << "conditions already met: untouched";
    EXPECT_TRUE(recorder.balanced(enable));
    EXPECT_TRUE(recorder.balanced(amount));
}

TEST_F(CondFixture, UnreachableRequiredValuesAreForcedOnEveryClickAndNeverHold)
{
    UICondSwitch& s = addSwitch();
    s.activateOnClick = true;
    s.addCondition(enable, 2); // a switch is never 2
    s.addCondition(band, 9);   // clamped to 3 when forced
    GestureRecorder recorder{&enable, &band, &bypass};
    // Both conditions stay unmet after forcing, so each click forces them again.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tree.click(5, 5));
    EXPECT_TRUE(enable.value());
    EXPECT_EQ(band.value(), 3);
    EXPECT_EQ(s.active(), 0);
    EXPECT_EQ(recorder.count('b', &enable), 3);
    EXPECT_EQ(recorder.count('b', &band), 3) << "3 still differs from 9: forced again on every click";
    EXPECT_EQ(recorder.count('b', &bypass), 3) << "every click still toggles in its own gesture";
    EXPECT_TRUE(recorder.balanced(enable) && recorder.balanced(band) && recorder.balanced(bypass));
}

TEST_F(CondFixture, LockedInactiveWidgetsLetClicksFallThrough)
{
    UICondSwitch& s = addSwitch();
    s.enableInactiveLock();
    // With the lock on, a click on an inactive switch, including one with no conditions, is not
    // handled and bypass keeps its value.
    EXPECT_FALSE(tree.click(5, 5)) << "-1 counts as inactive";
    s.addCondition(enable, 1);
    EXPECT_FALSE(tree.click(5, 5));
    EXPECT_FALSE(bypass.value());
    set(enable, true);
    EXPECT_TRUE(tree.click(5, 5));
    EXPECT_TRUE(bypass.value());
}

TEST_F(CondFixture, InactiveSwitchUsesItsSubstituteColours)
{
    UICondSwitch& s = addSwitch();
    s.addCondition(band, 2);
    // Clears the repaint count so that the next check counts only the switch to active.
    tree.pbrInvalidations();
    set(band, 2);
    EXPECT_EQ(tree.pbrInvalidations(), 1u) << "becoming active repaints once";
    PbrMaps active(20, 20);
    active.drawAll(s);
    // While active and off, the centre pixel is offDiffuse. While inactive it is the 128 grey, and
    // drawing that grey leaves offDiffuse unchanged.
    EXPECT_EQ(active.diffuse.at(10, 10), (ColorRGBA8{230, 80, 43, 0}));
    set(band, 0);
    PbrMaps inactive(20, 20);
    inactive.drawAll(s);
    EXPECT_EQ(inactive.diffuse.at(10, 10), (ColorRGBA8{128, 128, 128, 0}));
    EXPECT_EQ(s.offDiffuse, (ColorRGBA8{230, 80, 43, 0})) << "the style fields are left alone";
    expectPbrCropInvariant(s);
}

} // namespace
