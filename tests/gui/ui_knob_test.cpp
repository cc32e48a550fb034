/*
 * Tests UIKnob: how vertical drags map to values under modifiers, and the sticky ends at 0 and 1.
 * It also covers integer rounding, clicks on the inscribed disc, alt and double-click resets
 * inside balanced gestures, and repaint counts from hover and the press animation. On the PBR side
 * it checks crop invariance, that no paint falls outside the body on small knobs, and centring on
 * wide knobs. The static_asserts fix which parameter kinds a knob can bind.
 */
#include "gui/ui_knob.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>
#include <type_traits>

namespace {

using namespace norix;
using namespace guitest;

static_assert(!std::is_constructible_v<UIKnob, UIContext&, BoolParameter&>, "a knob can't bind a switch value");
static_assert(std::is_constructible_v<UIKnob, UIContext&, EnumParameter&>);

struct KnobFixture : ::testing::Test {
    LinearFloatParameter gain{"Gain", "dB", 0, 0.5, 0.0, 1.0};
    IntegerParameter mode{"Mode", "", 1, 0, 0, 4};
    WidgetTree tree; // after the parameters: its widgets detach from them

    // The dynamic_cast picks the float or integer constructor. The default 40 x 40 rectangle puts
    // the knob's centre at (30, 40).
    UIKnob& addKnob(Parameter& p, IntRect where = {10, 20, 50, 60})
    {
        UIKnob& knob = dynamic_cast<FloatParameter*>(&p)
                           ? tree.root.makeChild<UIKnob>(tree.context(), static_cast<FloatParameter&>(p))
                           : tree.root.makeChild<UIKnob>(tree.context(), static_cast<IntegerParameter&>(p));
        knob.setPosition(where);
        return knob;
    }
};

// One pointer movement of a drag: vertical movement and the modifiers held.
struct Move {
    int32_t dy;
    bool ctrl = false, shift = false, alt = false;
};

struct DragCase {
    const char* what;
    double start;
    std::vector<Move> moves;
    double expected;
};

TEST_F(KnobFixture, DragTable)
{
    // A 40-pixel knob with drag speed 0.25 moves 0.00625 per pixel.
    const std::vector<DragCase> cases = {
        {"down lowers", 0.5, {{8}}, 0.45},
        {"up raises", 0.5, {{-8}, {-8}}, 0.6},
        {"ctrl is ten times finer", 0.5, {{8, true}}, 0.495},
        {"shift is ten times finer", 0.5, {{-8, false, true}}, 0.505},
        {"alt snaps to the default", 0.9, {{-3, false, false, true}, {5, false, false, true}}, 0.5},
        {"pushed past 0 and on, back up by 10: stays at 0", 0.5, {{80}, {100}, {-10}}, 0.0},
        {"back above the height where 0 was reached: rises at once", 0.5, {{80}, {100}, {-90}, {-10}}, 0.0625},
        {"pushed past 1 stays until the pointer returns", 0.5, {{-80}, {-50}, {20}}, 1.0},
        {"returning past the height of 1 lowers at once", 0.5, {{-80}, {-50}, {42}, {8}}, 0.95},
    };
    UIKnob& knob = addKnob(gain);
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        gain.openEditGesture();
        gain.setNormalizedFromEditor(c.start);
        gain.closeEditGesture();
        GestureRecorder recorder{&gain};
        // The press starts at the knob's centre, so every move stays within the drag.
        int32_t y = 40;
        ASSERT_TRUE(tree.router.pointerPressed(30, y, PointerButton::left, false, {.leftDown = true}));
        for (const Move& m : c.moves) {
            y += m.dy;
            tree.router.pointerMoved(30, y, 0, m.dy,
                                     {.leftDown = true, .ctrlDown = m.ctrl, .shiftDown = m.shift, .altDown = m.alt});
        }
        tree.router.pointerReleased(30, y, PointerButton::left, {});
        EXPECT_NEAR(gain.currentNormalized(), c.expected, 1e-6);
        EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
        EXPECT_EQ(recorder.count('b'), 1);
        // The sticky limits are infinite when no end has been reached.
        EXPECT_EQ(knob.stickyBelowY(), INFINITY) << "the drag's end clears the limits";
        EXPECT_EQ(knob.stickyAboveY(), -INFINITY);
    }
}

TEST_F(KnobFixture, IntegerParameterRoundsHalfAwayFromZeroAndKeepsTheDragValue)
{
    UIKnob& knob = addKnob(mode);
    GestureRecorder recorder{&mode};
    tree.router.pointerPressed(30, 40, PointerButton::left, false, {.leftDown = true});
    // 0.625 of the 0 to 4 range is 2.5, which rounds to 3, while the knob keeps the unrounded drag
    // value.
    tree.router.pointerMoved(30, -60, 0, -100, {.leftDown = true}); // 100 / 40 * 0.25 = 0.625
    EXPECT_EQ(mode.value(), 3);
    EXPECT_FLOAT_EQ(knob.dragValue(), 0.625f);
    tree.router.pointerReleased(30, -60, PointerButton::left, {});
    EXPECT_EQ(recorder.kinds(), "bce");
}

TEST_F(KnobFixture, CornerClickFallsThroughAndAltClickResetsInItsOwnGesture)
{
    addKnob(gain);
    gain.openEditGesture();
    gain.setFromEditor(0.8);
    gain.closeEditGesture();
    GestureRecorder recorder{&gain};
    // (11, 21) is inside the rectangle but about 27 pixels from the centre, beyond the 20-pixel
    // radius.
    EXPECT_FALSE(tree.click(11, 21)) << "the corner lies outside the inscribed circle";
    EXPECT_EQ(recorder.kinds(), "");
    EXPECT_TRUE(tree.click(30, 40, {.altDown = true}));
    EXPECT_DOUBLE_EQ(gain.value(), 0.5);
    EXPECT_EQ(recorder.kinds(), "bcebe") << "the reset's own gesture, then the (empty) drag gesture";
    EXPECT_TRUE(recorder.balanced(gain));
}

TEST_F(KnobFixture, ResetPressedDuringItsOwnDragStaysInsideTheDragGesture)
{
    addKnob(gain);
    GestureRecorder recorder{&gain};
    tree.router.pointerPressed(30, 40, PointerButton::left, false, {.leftDown = true});
    tree.router.pointerMoved(30, 32, 0, -8, {.leftDown = true});
    // An alt right-press during the left drag resets to the default inside the open drag gesture
    // instead of opening a second one.
    tree.router.pointerPressed(30, 32, PointerButton::right, false, {.leftDown = true, .rightDown = true, .altDown = true});
    tree.router.pointerReleased(30, 32, PointerButton::right, {.leftDown = true});
    tree.router.pointerReleased(30, 32, PointerButton::left, {});
    EXPECT_DOUBLE_EQ(gain.currentNormalized(), 0.5);
    EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
}

TEST_F(KnobFixture, DoubleClickResetsOnce)
{
    addKnob(gain);
    gain.openEditGesture();
    gain.setFromEditor(0.8);
    gain.closeEditGesture();
    GestureRecorder recorder{&gain};
    // The first click, without movement, leaves the value at 0.8; the double click resets it. Only
    // one value change is recorded.
    tree.click(30, 40);
    tree.click(30, 40, {}, true);
    EXPECT_DOUBLE_EQ(gain.value(), 0.5);
    EXPECT_EQ(recorder.count('c'), 1);
    EXPECT_TRUE(recorder.balanced(gain));
}

TEST_F(KnobFixture, HoverRepaintsOnlyWhenItChanges)
{
    UIKnob& knob = addKnob(gain);
    tree.pbrInvalidations();
    // The pointer enters the disc on the first move, and further moves inside do not repaint
    // again.
    for (int i = 0; i < 5; ++i)
        tree.router.pointerMoved(28 + i, 40, 1, 0, {});
    EXPECT_TRUE(knob.hovered());
    EXPECT_EQ(tree.pbrInvalidations(), 1u);
    tree.router.pointerMoved(11, 21, -20, -19, {}); // the corner: in the element, off the disc
    EXPECT_FALSE(knob.hovered());
    EXPECT_EQ(tree.pbrInvalidations(), 1u);
    tree.router.pointerMoved(12, 21, 1, 0, {});
    // Moving between two points off the disc leaves hover unchanged, so nothing repaints.
    EXPECT_EQ(tree.pbrInvalidations(), 0u);
}

TEST_F(KnobFixture, PressAnimationEasesWhileDraggedAndSettles)
{
    UIKnob& knob = addKnob(gain);
    tree.router.pointerPressed(30, 40, PointerButton::left, false, {.leftDown = true});
    knob.stepAnimation(0.015, 0);
    // The expected 1 - e^-0.6 for a 0.015 s step corresponds to an easing rate of 40 per second.
    EXPECT_NEAR(knob.pressAnimation(), 1.0f - std::exp(-0.6f), 1e-6);
    tree.router.pointerReleased(30, 40, PointerButton::left, {});
    for (int i = 0; i < 100; ++i)
        knob.stepAnimation(0.015, 0);
    tree.pbrInvalidations();
    knob.stepAnimation(0.015, 0);
    EXPECT_EQ(tree.pbrInvalidations(), 0u) << "a settled animation repaints nothing";
}

TEST_F(KnobFixture, PartialDrawsEqualTheFullDraw)
{
    // Square, wide and tall rectangles, each drawn with every body style.
    for (IntRect where : {IntRect{0, 0, 40, 40}, IntRect{0, 0, 57, 33}, IntRect{5, 5, 26, 45}}) {
        UIKnob& knob = addKnob(gain, where);
        for (KnobBodyStyle style : {KnobBodyStyle::dish, KnobBodyStyle::flatBevel, KnobBodyStyle::powerDome}) {
            knob.bodyStyle = style;
            knob.trailOffsetX = 0.13f;
            expectPbrCropInvariant(knob);
        }
    }
}

// Pixels at or beyond distance `radius` from the knob's centre keep their background.
::testing::AssertionResult untouchedOutside(const ImageRGBA8& a, const ImageRGBA8& b, float cx, float cy, float radius)
{
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (std::hypot(x - cx, y - cy) >= radius && !(a.at(x, y) == b.at(x, y)))
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
}

TEST_F(KnobFixture, SmallKnobPaintsNoMaterialOutsideItsBody)
{
    for (int32_t side : {3, 4, 6, 9}) {
        UIKnob& knob = addKnob(gain, {0, 0, side, side});
        for (KnobBodyStyle style : {KnobBodyStyle::dish, KnobBodyStyle::flatBevel, KnobBodyStyle::powerDome}) {
            knob.bodyStyle = style;
            PbrMaps maps(side, side), background(side, side);
            maps.drawAll(knob);
            // Pixel centres make the middle (side - 1) / 2. bodyRadius scales half the side,
            // giving the radius outside which material and depth must keep the background.
            const float c = float(side - 1) / 2, r = knob.bodyRadius * float(side) / 2;
            EXPECT_TRUE(untouchedOutside(maps.material, background.material, c, c, r)) << side;
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x)
                    if (std::hypot(x - c, y - c) >= r) {
                        EXPECT_EQ(maps.depth.at(x, y), background.depth.at(x, y)) << side << " " << x << "," << y;
                    }
        }
    }
}

// With no markers and no body, at value 0 the only possible difference from changing the lit trail
// colour would be a lit sector.
TEST_F(KnobFixture, TrailAtTheOriginIsUnlitAndWideKnobsStayRound)
{
    UIKnob& knob = addKnob(gain, {0, 0, 60, 40});
    knob.markerCount = 0;
    knob.bodyStyle = KnobBodyStyle::none;
    gain.openEditGesture();
    gain.setNormalizedFromEditor(0.0);
    gain.closeEditGesture();
    PbrMaps maps(60, 40), background(60, 40);
    maps.drawAll(knob);
    knob.trailDiffuseLit = {255, 255, 255, 255};
    PbrMaps bright(60, 40);
    bright.drawAll(knob);
    EXPECT_TRUE(sameInside(bright.diffuse, maps.diffuse, maps.diffuse, {})) << "no lit sector at the origin";
    EXPECT_TRUE(sameInside(maps.depth, background.depth, background.depth, {})) << "style none: no depth";
    // The body is centred horizontally: its colour is symmetric about x = 29.5.
    for (int32_t dx = 0; dx < 14; ++dx)
        EXPECT_EQ(maps.material.at(29 - dx, 19).r, maps.material.at(30 + dx, 19).r) << dx;
    EXPECT_EQ(maps.diffuse.at(30, 20), (ColorRGBA8{233, 235, 236, 0}));
}

} // namespace
