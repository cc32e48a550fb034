/*
 * Tests UIParamHint, which shows a parameter's value and unit once an editor gesture touches it,
 * holds it, then fades. stepAnimation advances the timing, and visibility scales the opacity of
 * the whole drawing.
 */
#include "gui/ui_param_hint.h"

#include "graphics/embedded_font.h"
#include "tests/gui/widget_fixture.h"

namespace {

using namespace norix;
using namespace guitest;

struct ParamHintFixture : ::testing::Test {
    Font font{embeddedFontData()};
    LinearFloatParameter gain{"Gain", "dB", 0, 0.5, 0.0, 1.0};
    WidgetTree tree;
    // Initialised by add(), so it must stay declared after font, gain and tree, which add() uses.
    UIParamHint& hint = add();

    UIParamHint& add()
    {
        UIParamHint& h = tree.root.makeChild<UIParamHint>(tree.context(), font, gain);
        h.setPosition({0, 0, 60, 20});
        return h;
    }
    void run(double seconds)
    {
        // The 1e-9 keeps rounding in t from adding an extra step: run(0.15) makes exactly three
        // steps.
        for (double t = 0; t < seconds - 1e-9; t += 0.05)
            hint.stepAnimation(0.05, 0);
    }
};

TEST_F(ParamHintFixture, AutomationAloneNeverShows)
{
    // The host path changes the value without any gesture.
    gain.applyHostNormalizedValue(0.8);
    run(0.5);
    EXPECT_EQ(hint.visibility(), 0.0f);
    EXPECT_TRUE(hint.hintText().empty());
}

TEST_F(ParamHintFixture, GestureWithinOneTickShowsHoldsAndFades)
{
    // Opened, changed and closed between two steps: still shown.
    gain.openEditGesture();
    gain.setFromEditor(0.75);
    gain.closeEditGesture();
    hint.stepAnimation(0.05, 0);
    EXPECT_EQ(hint.hintText(), "0.75 dB");
    EXPECT_GT(hint.visibility(), 0.0f);
    run(0.75); // 0.8 s after the step that saw the gesture: still held
    EXPECT_EQ(hint.visibility(), 1.0f);
    run(0.1);
    // 0.25 s into the fade the hint is partly visible; 0.2 s more and it is gone.
    run(0.15);
    EXPECT_GT(hint.visibility(), 0.0f);
    EXPECT_LT(hint.visibility(), 1.0f);
    run(0.2);
    EXPECT_EQ(hint.visibility(), 0.0f);
    tree.pbrInvalidations();
    hint.stepAnimation(0.05, 0);
    EXPECT_EQ(tree.pbrInvalidations(), 0u) << "a hidden hint repaints nothing";
}

TEST_F(ParamHintFixture, LongUnitIsCutAtTheEndOfTheBuffer)
{
    const std::string unit(400, 'u');
    LinearFloatParameter longUnit{"Long", unit, 1, 0.5, 0.0, 1.0};
    UIParamHint h(tree.context(), font, longUnit); // destroyed before its parameter
    const std::string_view text = h.composeHintText();
    // The text fills the buffer but one, keeping the value and cutting the unit.
    EXPECT_EQ(text.size(), UIParamHint::textCapacity - 1);
    EXPECT_EQ(text.substr(0, 5), "0.50 ");
}

TEST_F(ParamHintFixture, QuarterVisibilityShowsTheLowerHalfAtOpacity128)
{
    // A visibility of 0.25 gives opacity 128 and reveals only the rows from 10 down.
    hint.setVisibility(0.25f);
    hint.invalidateAll(DrawLayer::own);
    PbrMaps maps(60, 20), background(60, 20);
    maps.drawAll(hint);
    // The whole element blends at 128 / 255: above row 10 the neutral depth, below it the box's 0.
    EXPECT_EQ(maps.depth.at(3, 2).l, blendOpacity16(15000, background.depth.at(3, 2).l, 128));
    EXPECT_EQ(maps.depth.at(3, 15).l, blendOpacity16(0, background.depth.at(3, 15).l, 128));
    const ColorRGBA8 start = hint.panelDiffuseStart;
    EXPECT_EQ(maps.diffuse.at(30, 15).r, blendOpacity8(start.r, background.diffuse.at(30, 15).r, 128));
}

TEST_F(ParamHintFixture, PartialDrawsEqualTheFullDraw)
{
    gain.openEditGesture();
    gain.setFromEditor(0.25);
    // The gesture stays open through the loop, so the hint has text while its visibility varies.
    hint.stepAnimation(0.05, 0);
    for (float v : {0.0f, 0.3f, 0.7f, 1.0f}) {
        hint.setVisibility(v);
        hint.invalidateAll(DrawLayer::own);
        expectPbrCropInvariant(hint);
    }
    gain.closeEditGesture();
}

} // namespace
