/*
 * Tests the radio button set and the push radio as children of a WidgetTree, using the fixture's
 * parameters. Click tables send clicks at given points through the tree and check three things:
 * whether the click was handled, the value the parameter is left with, and that the
 * GestureRecorder saw balanced gestures. Drawing tests step the animation until it settles, draw
 * into PbrMaps and compare single pixels of the diffuse, material and depth maps with fixed values
 * or with untouched maps. They end with the crop-invariance check.
 */
#include "gui/ui_push_radio.h"
#include "gui/ui_radio_button_set.h"

#include "tests/gui/widget_fixture.h"

namespace {

using namespace norix;
using namespace guitest;

// The click table shows mode taking the values 2 to 5, one per row, and the drawing test shows it
// starting at 3, the second button. Each test builds a new fixture, so the values carry over only
// between the cases of one test.
struct RadioFixture : ::testing::Test {
    IntegerParameter mode{"Mode", "", 0, 3, 2, 5};
    IntegerParameter three{"Three", "", 1, 0, 0, 2};
    BoolParameter flag{"Flag", 2, false};
    BoolParameter enable{"Enable", 3, true};
    WidgetTree tree;
};

TEST_F(RadioFixture, RadioSetClickTable)
{
    UIRadioButtonSet& set = tree.root.makeChild<UIRadioButtonSet>(tree.context(), mode);
    set.setPosition({0, 0, 30, 103});
    // A set 103 high with four rows gives rows of 25, the floor of 103 / 4.
    EXPECT_EQ(set.rowHeight(), 25);
    struct Case {
        int32_t y;
        bool handled;
        int32_t value;
    };
    // The cases run in order and each leaves its value for the next. y = 60 is in row 2, giving 4,
    // and y = 99 is in row 3, giving 5. y = 101 lies past the four rows of 25, so it goes
    // unhandled and 5 stays. y = 30 is in row 1, giving 3.
    for (Case c : {Case{60, true, 4}, Case{0, true, 2}, Case{99, true, 5}, Case{101, false, 5}, Case{30, true, 3}}) {
        GestureRecorder recorder{&mode};
        EXPECT_EQ(tree.click(10, c.y), c.handled) << c.y;
        EXPECT_EQ(mode.value(), c.value) << c.y;
        EXPECT_TRUE(recorder.balanced(mode));
    }
}

TEST_F(RadioFixture, RadioSetLightsTheSelectedButtonAndDrawsInvariantly)
{
    UIRadioButtonSet& set = tree.root.makeChild<UIRadioButtonSet>(tree.context(), mode);
    set.setPosition({0, 0, 30, 100});
    // 100 steps of 0.015 run 1.5 seconds of animation, long enough for the lights to settle.
    for (int i = 0; i < 100; ++i)
        set.stepAnimation(0.015, 0);
    EXPECT_NEAR(set.lightLevel(1), 1.0f, 0.01f);
    EXPECT_NEAR(set.lightLevel(0), 0.0f, 0.01f);
    // This first call only resets the invalidation count, so the check after one more step sees
    // only what that step caused.
    tree.pbrInvalidations();
    set.stepAnimation(0.015, 0);
    EXPECT_EQ(tree.pbrInvalidations(), 0u) << "settled";
    // With rows of 25, y = 80 is in row 3, while the selected row 1 spans y 25 to 50.
    tree.router.pointerMoved(10, 80, 0, 0, {}); // hovering row 3
    PbrMaps maps(30, 100);
    maps.drawAll(set);
    EXPECT_EQ(maps.diffuse.at(29, 80).a, 30) << "hovered row glows over its width";
    EXPECT_EQ(maps.diffuse.at(29, 30).a, 0) << "the selected row does not";
    EXPECT_EQ(maps.material.at(11, 37), (ColorRGBA8{0, 40, 40, 255})) << "button 1's centre (10.625, 37.5)";
    expectPbrCropInvariant(set);
}

TEST_F(RadioFixture, RadioSetTooLowForItsRowsTakesNothing)
{
    UIRadioButtonSet& set = tree.root.makeChild<UIRadioButtonSet>(tree.context(), mode);
    // Three pixels over four buttons gives rows of height 0. A click then hits nothing, and
    // drawing must leave the maps as untouched ones.
    set.setPosition({0, 0, 30, 3}); // 4 buttons in 3 rows: rows of 0
    EXPECT_FALSE(tree.click(5, 1));
    PbrMaps maps(30, 3), background(30, 3);
    maps.drawAll(set);
    EXPECT_TRUE(sameInside(maps.diffuse, background.diffuse, background.diffuse, {}));
}

TEST_F(RadioFixture, PushRadioClickTable)
{
    const IntRect two[2] = {{0, 0, 20, 20}, {20, 0, 40, 20}};
    const IntRect threeAreas[3] = {{0, 0, 20, 20}, {20, 0, 40, 20}, {40, 0, 60, 20}};
    UIPushRadio& boolRadio = tree.root.makeChild<UIPushRadio>(tree.context(), flag);
    boolRadio.setPosition({0, 0, 40, 20});
    // Button areas are in the widget's own coordinates: for the integer radio placed at y 30, the
    // click (45, 35) hits its third area {40, 0, 60, 20}.
    ASSERT_TRUE(boolRadio.setButtonAreas(two));
    UIPushRadio& intRadio = tree.root.makeChild<UIPushRadio>(tree.context(), three, 3);
    intRadio.setPosition({0, 30, 60, 50});
    ASSERT_TRUE(intRadio.setButtonAreas(threeAreas));
    struct Case {
        const char* what;
        int32_t x, y;
        MouseState state;
        bool handled;
        int32_t flag, three;
    };
    // The cases run in order on the same parameters. The point (39, 25) lies in the gap between
    // the two widgets, which end at y 20 and start at y 30.
    const std::vector<Case> cases = {
        {"two buttons: a click on the selected first selects the second", 5, 5, {}, true, 1, 0},
        {"and on the selected second selects the first", 25, 5, {}, true, 0, 0},
        {"three buttons: the third", 45, 35, {}, true, 0, 2},
        {"a click on the selected one sets it again", 45, 35, {}, true, 0, 2},
        {"alt: the default", 25, 35, {.altDown = true}, true, 0, 0},
        {"between buttons: not handled", 39, 25, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GestureRecorder recorder{&flag, &three};
        EXPECT_EQ(tree.click(c.x, c.y, c.state), c.handled);
        EXPECT_EQ(int32_t(flag.value()), c.flag);
        EXPECT_EQ(three.value(), c.three);
        EXPECT_TRUE(recorder.balanced(flag) && recorder.balanced(three)) << recorder.kinds();
        // Exactly one record of kind 'b' is expected for each handled click, and none for an
        // unhandled one.
        EXPECT_EQ(recorder.count('b'), c.handled ? 1 : 0);
    }
}

TEST_F(RadioFixture, PushRadioDrawingAreasAndEnable)
{
    const IntRect areas[3] = {{2, 2, 18, 18}, {22, 2, 38, 18}, {42, 2, 58, 18}};
    UIPushRadio& radio = tree.root.makeChild<UIPushRadio>(tree.context(), three, 3, &enable);
    radio.setPosition({0, 0, 60, 20});
    // Three buttons were declared, so a list of two areas is refused.
    EXPECT_FALSE(radio.setButtonAreas(std::span(areas, 2))) << "the count must match";
    ASSERT_TRUE(radio.setButtonAreas(areas));
    for (int i = 0; i < 100; ++i)
        radio.stepAnimation(0.015, 0);
    PbrMaps maps(60, 20), background(60, 20);
    // A background shallower than the press: the sum saturates at 0 instead of wrapping.
    fillView(maps.depth.view(), ColorL16{30000});
    maps.drawAll(radio);
    EXPECT_EQ(maps.depth.at(10, 10).l, 0) << "fully pressed, limited at 0";
    EXPECT_EQ(maps.diffuse.at(10, 10).a, radio.selectedEmissive);
    EXPECT_EQ(maps.diffuse.at(30, 10), background.diffuse.at(30, 10)) << "not selected, not hovered";
    EXPECT_EQ(maps.diffuse.at(20, 10), background.diffuse.at(20, 10)) << "between buttons";
    // Changes enable through a full edit gesture, the way an editor would.
    enable.openEditGesture();
    enable.setFromEditor(false);
    enable.closeEditGesture();
    PbrMaps off(60, 20);
    off.drawAll(radio);
    EXPECT_EQ(off.diffuse.at(10, 10), background.diffuse.at(10, 10)) << "disabled: nothing lit";
    // The point (30, 10) lies in the second area, which is index 1.
    EXPECT_TRUE(tree.click(30, 10));
    EXPECT_EQ(three.value(), 1) << "but clicks still set the value";
    expectPbrCropInvariant(radio);
}

TEST_F(RadioFixture, PushRadioClipsItsAreasAfterShrinkingButHitsTheWholeArea)
{
    const IntRect areas[2] = {{0, 0, 20, 20}, {20, 0, 40, 20}};
    UIPushRadio& radio = tree.root.makeChild<UIPushRadio>(tree.context(), flag);
    radio.setPosition({0, 0, 40, 20});
    radio.setButtonAreas(areas);
    // Shrinking to 30 x 10 clips the stored areas for drawing, while hit testing keeps the areas
    // as they were set. The click (35, 15) is outside the new bounds but inside the unclipped
    // second area.
    radio.setPosition({0, 0, 30, 10});
    EXPECT_EQ(radio.clippedAreas()[1], (IntRect{20, 0, 30, 10}));
    radio.mouseDown(35, 15, PointerButton::left, false, {});
    EXPECT_TRUE(flag.value()) << "the hit test uses the unclipped area";
}

} // namespace
