/*
 * Exercises two rotary knobs linked to each other, each active only while enable equals 1. A right
 * drag on one knob moves its parameter and sets the other to the same normalized value. A left
 * drag moves only its own knob. A right double click resets both parameters to their defaults,
 * each in a gesture of its own. The tests also cover a right press that activates a disabled knob
 * and a right press during a left drag. The drag helper always presses at (20, 20) on knob a, so
 * every gesture starts there.
 */
#include "editor/ui_mirror_cond_knob.h"

#include "tests/gui/widget_fixture.h"

namespace {

using namespace zarn;
using namespace guitest;

// Two 40-pixel knobs linked both ways; drag speed 0.25 moves 0.00625 per pixel.
struct MirrorKnobFixture : ::testing::Test {
    // The default of 10 on 0..100 is normalized 0.1, and release's default of 50 is 0.5. The tests
    // below start from these values.
    LinearFloatParameter attack{"Attack", "ms", 0, 10.0, 0.0, 100.0};
    LinearFloatParameter release{"Release", "ms", 1, 50.0, 0.0, 100.0};
    BoolParameter enable{"Enable", 2, true};
    WidgetTree tree;
    UIMirrorCondKnob& a = tree.root.makeChild<UIMirrorCondKnob>(tree.context(), attack);
    UIMirrorCondKnob& b = tree.root.makeChild<UIMirrorCondKnob>(tree.context(), release);
    GestureRecorder recorder{&attack, &release, &enable};

    void SetUp() override
    {
        a.setPosition({0, 0, 40, 40});
        b.setPosition({50, 0, 90, 40});
        // The links are set in both directions, so dragging either knob can move the other.
        a.setMirrorKnob(&b);
        b.setMirrorKnob(&a);
        a.addCondition(enable, 1);
        b.addCondition(enable, 1);
    }
    // The press happens at (20, 20), inside knob a. Each step moves the pointer by its dy from the
    // previous y, and the release reports no buttons held.
    void drag(PointerButton button, MouseState held, std::initializer_list<int32_t> steps, bool doubleClick = false)
    {
        tree.router.pointerPressed(20, 20, button, doubleClick, held);
        int32_t y = 20;
        for (int32_t dy : steps) {
            y += dy;
            tree.router.pointerMoved(20, y, 0, dy, held);
        }
        tree.router.pointerReleased(20, y, button, {});
    }
};

TEST_F(MirrorKnobFixture, RightDragsMoveBothToTheSamePositionLeftDragsOnlyOne)
{
    // A move of -16 pixels at 0.00625 per pixel adds 0.1, taking attack from 0.1 to 0.2. Release
    // snaps from 0.5 to the same 0.2.
    drag(PointerButton::right, {.rightDown = true}, {-16});
    EXPECT_NEAR(attack.currentNormalized(), 0.2, 1e-6);
    EXPECT_NEAR(release.currentNormalized(), 0.2, 1e-6) << "the linked knob follows the normalized value";
    // The left drag adds another 0.1 to attack only, so release keeps 0.2.
    drag(PointerButton::left, {.leftDown = true}, {-16});
    EXPECT_NEAR(attack.currentNormalized(), 0.3, 1e-6);
    EXPECT_NEAR(release.currentNormalized(), 0.2, 1e-6);
    EXPECT_FALSE(a.mirroring());
    EXPECT_FALSE(b.mirroring());
    EXPECT_TRUE(recorder.balanced(attack)) << recorder.kinds();
    EXPECT_TRUE(recorder.balanced(release)) << recorder.kinds();
}

TEST_F(MirrorKnobFixture, ARightMoveThatLeavesTheValueStillSnapsTheLinkedKnob)
{
    // With no movement, attack stays at 0.1, yet release still jumps from 0.5 to 0.1.
    drag(PointerButton::right, {.rightDown = true}, {0});
    EXPECT_NEAR(release.currentNormalized(), 0.1, 1e-6);
}

TEST_F(MirrorKnobFixture, ARightDoubleClickResetsBothEachInAGestureOfItsOwn)
{
    set(attack, 70.0);
    set(release, 90.0);
    // The setup writes are cleared, so the two begins counted for each parameter come from this
    // press and release alone.
    recorder.events.clear();
    tree.router.pointerPressed(20, 20, PointerButton::right, true, {.rightDown = true});
    EXPECT_DOUBLE_EQ(attack.value(), 10.0);
    EXPECT_DOUBLE_EQ(release.value(), 50.0);
    tree.router.pointerReleased(20, 20, PointerButton::right, {});
    EXPECT_EQ(recorder.count('b', &attack), 2);
    EXPECT_EQ(recorder.count('b', &release), 2);
    EXPECT_TRUE(recorder.balanced(attack)) << recorder.kinds();
    EXPECT_TRUE(recorder.balanced(release)) << recorder.kinds();
}

TEST_F(MirrorKnobFixture, ARightClickOnAnInactiveKnobActivatesItAndMirrors)
{
    a.activateOnClick = true;
    set(enable, false);
    // With enable off and activateOnClick set, the right press first switches enable on. The -8
    // pixel move then adds 0.05, which release mirrors.
    drag(PointerButton::right, {.rightDown = true}, {-8});
    EXPECT_TRUE(enable.value());
    EXPECT_NEAR(release.currentNormalized(), attack.currentNormalized(), 1e-6);
    EXPECT_TRUE(recorder.balanced(enable));
}

TEST_F(MirrorKnobFixture, ARightPressDuringALeftDragKeepsGesturesBalanced)
{
    tree.router.pointerPressed(20, 20, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(20, 12, 0, -8, {.leftDown = true});
    // The right press arrives while the left button is still held, and the buttons are released
    // right first, then left.
    tree.router.pointerPressed(20, 12, PointerButton::right, false, {.leftDown = true, .rightDown = true});
    tree.router.pointerMoved(20, 4, 0, -8, {.leftDown = true, .rightDown = true});
    tree.router.pointerReleased(20, 4, PointerButton::right, {.leftDown = true});
    tree.router.pointerReleased(20, 4, PointerButton::left, {});
    EXPECT_NEAR(release.currentNormalized(), attack.currentNormalized(), 1e-6) << "the right press mirrors";
    EXPECT_TRUE(recorder.balanced(attack)) << recorder.kinds();
    EXPECT_TRUE(recorder.balanced(release)) << recorder.kinds();
}

} // namespace
