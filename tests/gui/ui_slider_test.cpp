/*
 * Tests UISlider driving a LinearFloatParameter or an IntegerParameter. Vertical drags change the
 * normalised value at a fixed rate per pixel and clamp at the ends with sticky limits. Alt-click
 * or double-click resets the value to the default, and each change sits inside one balanced edit
 * gesture. set() moves gain in its own gesture to give each case a starting value, and drawing
 * places a 25-row handle along the travel.
 */
#include "gui/ui_slider.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>

namespace {

using namespace norix;
using namespace guitest;

struct SliderFixture : ::testing::Test {
    LinearFloatParameter gain{"Gain", "dB", 0, 0.5, 0.0, 1.0};
    // The range is 0 to 10, so one step is 0.1 normalised.
    IntegerParameter steps{"Steps", "", 1, 0, 0, 10};
    WidgetTree tree;

    template <typename P>
    UISlider& addSlider(P& p, IntRect where = {0, 0, 20, 100})
    {
        UISlider& s = tree.root.makeChild<UISlider>(tree.context(), p);
        s.setPosition(where);
        return s;
    }
    void set(double normalized)
    {
        gain.openEditGesture();
        gain.setNormalizedFromEditor(normalized);
        gain.closeEditGesture();
    }
};

TEST_F(SliderFixture, DragTable)
{
    // 100 pixels high, drag speed 0.25: 0.0025 per pixel.
    struct Case {
        const char* what;
        double start;
        std::vector<int32_t> moves;
        MouseState modifiers;
        double expected;
    };
    // Worked: 20 px down is −0.05, giving 0.45; 40 px up is +0.1; ctrl's 40 px give only 0.01.
    // From 0.1, 40 px down reach 0 at y = 90, and the pointer ends at 180, still below that mark.
    // From 0.9 the top is reached at y = 10, and the pointer ends at −60, still above it.
    const std::vector<Case> cases = {
        {"down lowers", 0.5, {20}, {}, 0.45},
        {"up raises", 0.5, {-20, -20}, {}, 0.6},
        {"ctrl is finer", 0.5, {40}, {.ctrlDown = true}, 0.49},
        {"alt snaps to the default", 0.9, {5}, {.altDown = true}, 0.5},
        {"pushed past 0 stays until the pointer comes back", 0.1, {100, 50, -20}, {}, 0.0},
        {"pushed past 1 stays", 0.9, {-100, -30, 20}, {}, 1.0},
    };
    UISlider& slider = addSlider(gain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.start);
        GestureRecorder recorder{&gain};
        int32_t y = 50;
        MouseState held = c.modifiers;
        held.leftDown = true;
        ASSERT_TRUE(tree.router.pointerPressed(10, y, PointerButton::left, false, held));
        for (int32_t dy : c.moves) {
            y += dy;
            // The fourth argument is the step in y, the same dy just added to y.
            tree.router.pointerMoved(10, y, 0, dy, held);
        }
        tree.router.pointerReleased(10, y, PointerButton::left, {});
        EXPECT_NEAR(gain.currentNormalized(), c.expected, 1e-6);
        EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
        // After release the sticky limits are back at plus and minus infinity.
        EXPECT_EQ(slider.stickyBelowY(), INFINITY) << "the drag's end clears the sticky limits";
        EXPECT_EQ(slider.stickyAboveY(), -INFINITY);
    }
}

TEST_F(SliderFixture, NextDragAfterEndingPastZeroMovesAtOnce)
{
    addSlider(gain);
    set(0.1);
    tree.router.pointerPressed(10, 50, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(10, 60, 0, 10, {.leftDown = true}); // 0 reached at y = 60
    tree.router.pointerMoved(10, 150, 0, 90, {.leftDown = true});
    tree.router.pointerReleased(10, 150, PointerButton::left, {});
    EXPECT_EQ(gain.currentNormalized(), 0.0);
    // A new press starts with no sticky mark left from the last drag, so 20 px up give 20 × 0.0025
    // = 0.05 at once.
    tree.router.pointerPressed(10, 90, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(10, 70, 0, -20, {.leftDown = true}); // above the press, below the old mark
    tree.router.pointerReleased(10, 70, PointerButton::left, {});
    EXPECT_NEAR(gain.currentNormalized(), 0.05, 1e-6);
}

TEST_F(SliderFixture, SmallIntegerStepsAccumulateInTheRemainder)
{
    UISlider& slider = addSlider(steps);
    tree.router.pointerPressed(10, 50, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(10, 30, 0, -16, {.leftDown = true}); // 0.04: less than half a step of 0.1
    EXPECT_EQ(steps.value(), 0);
    // The unapplied 0.04 is kept rather than dropped.
    EXPECT_NEAR(slider.dragRemainder(), 0.04f, 1e-6);
    tree.router.pointerMoved(10, 14, 0, -16, {.leftDown = true}); // 0.08 in all: rounds to 1
    EXPECT_EQ(steps.value(), 1);
    // 0.08 rounds to one 0.1 step, leaving 0.08 − 0.1 = −0.02.
    EXPECT_NEAR(slider.dragRemainder(), -0.02f, 1e-6);
    tree.router.pointerReleased(10, 14, PointerButton::left, {});
    // Release clears the remainder so it cannot carry into the next drag.
    EXPECT_EQ(slider.dragRemainder(), 0.0f);
}

TEST_F(SliderFixture, AltClickAndDoubleClickResetInTheirOwnGesture)
{
    addSlider(gain);
    for (bool doubleClick : {false, true}) {
        set(0.9);
        GestureRecorder recorder{&gain};
        EXPECT_TRUE(tree.click(10, 50, {.altDown = !doubleClick}, doubleClick));
        EXPECT_DOUBLE_EQ(gain.value(), 0.5);
        EXPECT_TRUE(recorder.balanced(gain));
    }
}

TEST_F(SliderFixture, ResetPressedDuringItsOwnDragStaysInsideTheDragGesture)
{
    addSlider(gain);
    GestureRecorder recorder{&gain};
    tree.router.pointerPressed(10, 50, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(10, 40, 0, -10, {.leftDown = true});
    // An alt right-click resets the value while the left drag is still open, and the recorder must
    // still see one balanced gesture.
    tree.router.pointerPressed(10, 40, PointerButton::right, false, {.leftDown = true, .rightDown = true, .altDown = true});
    tree.router.pointerReleased(10, 40, PointerButton::right, {.leftDown = true});
    tree.router.pointerReleased(10, 40, PointerButton::left, {});
    EXPECT_DOUBLE_EQ(gain.currentNormalized(), 0.5);
    EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
}

TEST_F(SliderFixture, HandleSpansTheTravelAndPartialDrawsEqualTheFullDraw)
{
    struct Case {
        double value;
        int32_t top; // first row whose material is the handle's
    };
    UISlider& slider = addSlider(gain);
    // A 25-row handle in 100 rows leaves 75 rows of travel: value 1 starts at row 0, value 0 at
    // row 75, and 0.5 at 37.5, drawn from row 38.
    for (const Case c : {Case{1.0, 0}, Case{0.0, 75}, Case{0.5, 38}}) {
        set(c.value);
        PbrMaps maps(20, 100);
        maps.drawAll(slider);
        const ColorRGBA8 handle = slider.handleMaterial;
        EXPECT_EQ(maps.material.at(10, c.top), handle) << c.value;
        EXPECT_EQ(maps.material.at(10, c.top + 24), handle) << "handle height 25";
        if (c.top > 0) {
            EXPECT_FALSE(maps.material.at(10, c.top - 1) == handle);
        }
        for (SliderHandleStyle style : {SliderHandleStyle::twoCrests, SliderHandleStyle::ridge, SliderHandleStyle::flat}) {
            slider.handleStyle = style;
            slider.invalidateAll(DrawLayer::own);
            expectPbrCropInvariant(slider);
        }
    }
}

TEST_F(SliderFixture, DegenerateSizesDrawWithoutFault)
{
    UISlider& slider = addSlider(gain);
    for (IntRect where : {IntRect{0, 0, 0, 0}, IntRect{0, 0, 1, 1}, IntRect{0, 0, 30, 2}, IntRect{0, 0, 2, 300}}) {
        slider.setPosition(where);
        // The maps stay at least 1 × 1 while the element shrinks to nothing; the test passes if
        // drawing returns.
        PbrMaps maps(std::max(1, where.width()), std::max(1, where.height()));
        maps.drawAll(slider);
    }
}

} // namespace
