/*
 * Exercises the raw slider and the mirror slider. A press within 0.6 K of the handle grabs it, and
 * any other press jumps to the projected value. A drag moves by the element length, ten times
 * finer with ctrl, and holds at 0 or 1 until the pointer comes back. A press on a slider whose
 * section is off switches the section on in a gesture of its own. A right drag on a mirror slider
 * moves the linked gain by a rule that depends on a ratio parameter. The fixture's comment gives
 * the geometry, and handleY turns the current value back into the handle's pixel row.
 */
#include "editor/ui_mirror_slider.h"

#include "tests/gui/widget_fixture.h"

#include <cmath>

namespace {

using namespace zarn;
using namespace guitest;

// A 20 x 100 vertical slider at (10, 0): K = 20, insets 6, value 0 at y = 94 and 1 at y = 6.
// Gains run linearly from -200 to 0 dB, so one pixel of drag is 0.01 normalized, 2 dB.
struct SliderFixture : ::testing::Test {
    LinearFloatParameter gain{"Gain", "dB", 0, -200.0, -200.0, 0.0};
    LinearFloatParameter other{"Other", "dB", 1, -50.0, -200.0, 0.0};
    LinearFloatParameter ratio{"Ratio", "", 2, 1.0, 1.0, 10.0};
    BoolParameter enable{"Enable", 3, false};
    WidgetTree tree;
    GestureRecorder recorder{&gain, &other, &enable};

    // The slider is given the fixture's 20 x 100 geometry. The section switch is optional.
    UIRawSlider& addRaw(BoolParameter* section = nullptr)
    {
        auto& s = tree.root.makeChild<UIRawSlider>(tree.context(), gain, section);
        s.setPosition({10, 0, 30, 100});
        return s;
    }
    // The handle row is y = 94 - 88u. For -100 dB, u is 0.5, so y is 50.
    int32_t handleY() const { return int32_t(std::lround(94.0 - 88.0 * gain.currentNormalized())); }
    // The pointer stays at column x, y moves by each step in turn, and the release reports no
    // buttons held.
    void drag(int32_t x, int32_t y0, std::initializer_list<int32_t> steps, MouseState held = {.leftDown = true},
              PointerButton button = PointerButton::left)
    {
        tree.router.pointerPressed(x, y0, button, false, held);
        int32_t y = y0;
        for (int32_t dy : steps) {
            y += dy;
            tree.router.pointerMoved(x, y, 0, dy, held);
        }
        tree.router.pointerReleased(x, y, button, {});
    }
};

TEST_F(SliderFixture, PressesJumpOrGrab)
{
    UIRawSlider& slider = addRaw();
    set(gain, -100.0); // handle at y = 50
    recorder.events.clear();
    // Here 0.6 K is 12 pixels. The handle is at y 50, so a press at 60 is within reach and grabs
    // it.
    tree.click(20, 60);  // 10 pixels away: closer than 0.6 K grabs
    EXPECT_DOUBLE_EQ(gain.value(), -100.0);
    // A press at 28 is 22 pixels away, so the value jumps: u = (94 - 28) / 88 = 0.75.
    tree.click(20, 28); // 22 pixels away: jumps to the projection, u = 1 - 22 / 88
    EXPECT_NEAR(gain.currentNormalized(), 0.75, 1e-6);
    tree.click(20, 99); // beyond the inset: clamped to 0
    EXPECT_DOUBLE_EQ(gain.value(), -200.0);
    tree.click(20, 3, {.altDown = true});
    EXPECT_DOUBLE_EQ(gain.value(), -200.0) << "alt sets the default";
    // Four clicks are expected to make four gestures, including the alt click that leaves the
    // value at -200.
    EXPECT_EQ(recorder.count('b', &gain), 4);
    EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
    (void)slider;
}

TEST_F(SliderFixture, DragsMoveByTheElementLengthAndStickAtTheEnds)
{
    struct Case {
        const char* what;
        std::initializer_list<int32_t> steps;
        MouseState held;
        double expected;
    };
    // Every case starts at 0.5, with the handle at y 50, and 0 lies 50 pixels below. In the third
    // case the pointer moves 90 pixels down and comes back only 30, so it never returns to where 0
    // was reached.
    const Case cases[] = {
        {"up by 20 pixels", {-10, -10}, {.leftDown = true}, 0.7},
        {"ctrl is ten times finer", {-20}, {.leftDown = true, .ctrlDown = true}, 0.52},
        {"down past 0 and back up a little stays at 0", {50, 40, -30}, {.leftDown = true}, 0.0},
        {"back where 0 was reached moves at once", {50, 40, -30, -10}, {.leftDown = true}, 0.1},
        {"up past 1 sticks too", {-50, -40, 30}, {.leftDown = true}, 1.0},
    };
    addRaw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting inside a gesture keeps the recorder balanced across all cases.
        gain.openEditGesture();
        gain.setNormalizedFromEditor(0.5);
        gain.closeEditGesture();
        drag(20, handleY(), c.steps, c.held);
        EXPECT_NEAR(gain.currentNormalized(), c.expected, 1e-6);
    }
    EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
}

TEST_F(SliderFixture, TheNextDragIsLiveAfterADragEndedAtAnEnd)
{
    UIRawSlider& slider = addRaw();
    set(gain, -100.0);
    // The test expects below() to be INFINITY once the drag is released, so no held end carries
    // over into the next drag.
    drag(20, 50, {60, 30}); // 0 reached at y = 100, pushed on to 140
    EXPECT_DOUBLE_EQ(gain.currentNormalized(), 0.0);
    EXPECT_EQ(slider.stickyEnds().below(), INFINITY);
    // The new drag starts at y 94 and moves 10 pixels up. It must add 0.1 at once, with no held
    // end.
    drag(20, 94, {-10}); // a new drag from below the old height moves at once
    EXPECT_NEAR(gain.currentNormalized(), 0.1, 1e-6);
}

TEST_F(SliderFixture, HorizontalSlidersGrowToTheRight)
{
    UIRawSlider& slider = addRaw();
    slider.vertical = false;
    slider.setPosition({0, 0, 100, 20});
    set(gain, -100.0);
    tree.router.pointerPressed(50, 10, PointerButton::left, false, {.leftDown = true});
    // On the 100-pixel horizontal track, the press at x 50 is at 0.5. Moving 10 pixels to the
    // right gives 0.6, so the value grows toward the right.
    tree.router.pointerMoved(60, 10, 10, 0, {.leftDown = true});
    tree.router.pointerReleased(60, 10, PointerButton::left, {});
    EXPECT_NEAR(gain.currentNormalized(), 0.6, 1e-6);
}

TEST_F(SliderFixture, APressSwitchesTheSectionOnInAGestureOfItsOwn)
{
    UIRawSlider& slider = addRaw(&enable);
    slider.fillColorDisabled = {1, 2, 3, 255};
    slider.handleColorDisabled = {4, 5, 6, 255};
    slider.fillColorDragged = {200, 200, 0, 255};
    RawMap map(20, 100);
    map.drawAll(slider);
    // The section is off and the gain is at -200, so the handle sits at the bottom and is drawn in
    // the disabled handle colour.
    EXPECT_EQ(map.raw.at(10, 93), slider.handleColorDisabled) << "the handle at the bottom, greyed";
    tree.router.pointerPressed(20, 94, PointerButton::left, false, {.leftDown = true});
    EXPECT_TRUE(enable.value());
    map.drawAll(slider);
    // After the press has switched the section on, the same pixel shows the dragged fill.
    EXPECT_EQ(map.raw.at(10, 93), slider.fillColorDragged);
    tree.router.pointerReleased(20, 94, PointerButton::left, {});
    EXPECT_EQ(recorder.kinds(), "bcebe") << "the section's gesture closes before the drag's opens";
    EXPECT_TRUE(recorder.balanced(enable));
    EXPECT_TRUE(recorder.balanced(gain));
}

// A slider whose section is off is greyed, but its handle must still show where the value is:
// drawn in the bar's grey it vanished into the panel and left the track looking broken.
TEST_F(SliderFixture, ASwitchedOffSliderKeepsItsHandleVisible)
{
    UIRawSlider& slider = addRaw(&enable);
    slider.vertical = false;
    // The slider is horizontal and starts its fill from the middle. Its track is 29 grey, the
    // disabled bar 60 and the panel 45. At -100 dB the handle sits at (50, 10).
    slider.fillOrigin = 0.5f;
    slider.trackColor = {29, 29, 29, 255};
    slider.fillColorDisabled = {60, 60, 60, 255};
    slider.setPosition({0, 0, 100, 20});
    set(gain, -100.0); // the middle
    RawMap map(100, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 100; ++x)
            map.raw.at(x, y) = {45, 45, 45, 255}; // the panel around the track
    map.drawAll(slider);
    const ColorRGBA8 handle = map.raw.at(50, 10);
    EXPECT_TRUE(nearColor(handle, slider.handleColorDisabled));
    // The handle's green must be at least 60 above the panel's and at least 40 above the disabled
    // bar's.
    EXPECT_GE(int(handle.g) - 45, 60) << "the handle stands out from the panel";
    EXPECT_GE(int(handle.g) - int(slider.fillColorDisabled.g), 40) << "and from the greyed bar";
}

TEST_F(SliderFixture, ARightPressDuringALeftDragKeepsGesturesBalanced)
{
    auto& a = tree.root.makeChild<UIMirrorSlider>(tree.context(), gain);
    auto& b = tree.root.makeChild<UIMirrorSlider>(tree.context(), other);
    a.setPosition({10, 0, 30, 100});
    b.setPosition({40, 0, 60, 100});
    a.setMirrorSlider(&b);
    // Only slider a is linked, and only toward b.
    a.setMirrorMode(&ratio, false, 1.0f);
    UIRawSlider& raw = addRaw();
    raw.setPosition({70, 0, 90, 100});
    // The same left-then-right sequence runs first at x 20, on mirror slider a, and then at x 80,
    // on the raw slider.
    for (int32_t x : {20, 80}) {
        SCOPED_TRACE(x);
        tree.router.pointerPressed(x, 94, PointerButton::left, false, {.leftDown = true});
        tree.router.pointerMoved(x, 90, 0, -4, {.leftDown = true});
        tree.router.pointerPressed(x, 90, PointerButton::right, false, {.leftDown = true, .rightDown = true});
        tree.router.pointerMoved(x, 86, 0, -4, {.leftDown = true, .rightDown = true});
        tree.router.pointerReleased(x, 86, PointerButton::right, {.leftDown = true});
        tree.router.pointerReleased(x, 86, PointerButton::left, {});
        EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
        EXPECT_TRUE(recorder.balanced(other)) << recorder.kinds();
    }
    // Only one begin is expected on the linked parameter: the one from the right press on slider
    // a. The raw slider has no link.
    EXPECT_EQ(recorder.count('b', &other), 1) << "the right press started mirroring";
}

// The mirror sliders sit side by side and are linked both ways. Gain drives slider a.
struct MirrorFixture : SliderFixture {
    UIMirrorSlider& a = tree.root.makeChild<UIMirrorSlider>(tree.context(), gain);
    UIMirrorSlider& b = tree.root.makeChild<UIMirrorSlider>(tree.context(), other);
    void SetUp() override
    {
        a.setPosition({10, 0, 30, 100});
        b.setPosition({40, 0, 60, 100});
        a.setMirrorSlider(&b);
        b.setMirrorSlider(&a);
    }
    void rightDrag(int32_t dy)
    {
        // The right button is pressed at the handle's current row, and there is one move of dy.
        drag(20, handleY(), {dy}, {.rightDown = true}, PointerButton::right);
    }
};

TEST_F(MirrorFixture, RightDragsMoveTheLinkedGainByTheRatioRule)
{
    struct Case {
        double ratio;
        bool inverse;
        float factor;
        double start;
        int32_t dy;
        double expectedChange;
    };
    // Each pixel moves the gain by 2 dB. The expected numbers multiply the gain change by (r - 1)
    // / 1.2 + 1, or divide it by 1.2 (r - 1) + 1 when inverse, and then apply the sign of the
    // factor. Here r is the ratio capped at 4. For example, ratio 4, factor -1 and a gain change
    // of -10 dB give +35 dB.
    const Case cases[] = {
        {1.0, false, -1.0f, -200.0, -50, -40.0}, // -200 to -100 dB: only the part above -140 counts
        {1.0, true, 1.0f, -100.0, -10, 20.0},
        {2.5, false, 1.0f, -100.0, -10, 20.0 * (1.5 / 1.2 + 1.0)},
        {2.5, true, 1.0f, -100.0, -10, 20.0 / (1.2 * 1.5 + 1.0)},
        {4.0, false, -1.0f, -100.0, 5, 10.0 * 3.5},
        {9.0, true, 1.0f, -100.0, 5, -10.0 / 4.6}, // the ratio counts up to 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        set(ratio, c.ratio);
        set(gain, c.start);
        set(other, -50.0);
        a.setMirrorMode(&ratio, c.inverse, c.factor);
        rightDrag(c.dy);
        EXPECT_NEAR(other.value() + 50.0, c.expectedChange, 1e-4);
    }
    EXPECT_TRUE(recorder.balanced(gain)) << recorder.kinds();
    EXPECT_TRUE(recorder.balanced(other)) << recorder.kinds();
}

TEST_F(MirrorFixture, LeftDragsLeaveTheLinkedGainAlone)
{
    a.setMirrorMode(&ratio, false, 1.0f);
    set(gain, -100.0);
    recorder.events.clear();
    drag(20, handleY(), {-10});
    EXPECT_NE(gain.value(), -100.0);
    // The left drag moves the gain, but the linked parameter must get neither a change nor a
    // gesture.
    EXPECT_DOUBLE_EQ(other.value(), -50.0);
    EXPECT_EQ(recorder.count('b', &other), 0);
}

TEST_F(SliderFixture, CropInvariant)
{
    UIRawSlider& slider = addRaw(&enable);
    set(gain, -130.0);
    // Each of the three handle styles is checked hovered and animated, first vertical and then
    // horizontal. The original orientation and size are restored before the next style.
    for (int32_t style : {0, 1, 2}) {
        SCOPED_TRACE(style);
        slider.handleStyle = style;
        slider.handleBandFraction = 0.3f;
        tree.router.pointerMoved(20, 10, 0, 0, {}); // hovered, ghost near the top
        for (int i = 0; i < 5; ++i)
            slider.stepAnimation(0.015, 0);
        expectRawCropInvariant(slider);
        slider.vertical = false;
        slider.fillOrigin = 0.5f;
        slider.setPosition({10, 0, 110, 24});
        expectRawCropInvariant(slider);
        slider.vertical = true;
        slider.fillOrigin = 0.0f;
        slider.setPosition({10, 0, 30, 100});
    }
}

} // namespace
