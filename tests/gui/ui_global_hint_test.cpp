/*
 * Tests UIGlobalHint: a line that follows a span of parameters and shows "name = value unit" for
 * changes made from the editor inside an open edit gesture. While two gestures are open, the
 * latest change comes first. The line hides four seconds after the last change. Flash messages are
 * timed separately. Time passes only through stepAnimation, driven by tick in 15 ms steps. Drawing
 * is checked against a background map and for crop invariance.
 */
#include "gui/ui_global_hint.h"

#include "graphics/embedded_font.h"
#include "tests/gui/widget_fixture.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace norix;
using namespace guitest;

struct HintFixture : ::testing::Test {
    Font font{embeddedFontData()};
    LinearFloatParameter gain{"Gain", " dB", 0, 0.5, 0.0, 1.0};
    LinearFloatParameter mirror{"Mirror", "%", 1, 0.25, 0.0, 1.0};
    IntegerParameter hidden{"Hidden", "", 2, 0, 0, 3};
    // hidden is marked not automatable, which the tests expect the hint to ignore.
    Parameter* list[3] = {&gain, &mirror, &hidden.markNotAutomatable()};
    WidgetTree tree; // after the parameters and the font: the hint detaches from them
    UIGlobalHint& hint = tree.root.makeChild<UIGlobalHint>(tree.context(), std::span<Parameter* const>(list), font);

    HintFixture()
    {
        hint.setPosition({0, 0, 200, 24});
    }
    // Rounds to whole ticks: 0.1 s gives 7 ticks, 3.9 s gives 260 and 0.2 s gives 13.
    void tick(double seconds)
    {
        for (int n = int(std::lround(seconds / 0.015)); n > 0; --n)
            hint.stepAnimation(0.015, 0);
    }
};

TEST_F(HintFixture, NothingShowsAfterConstruction)
{
    tick(0.1);
    EXPECT_EQ(hint.shownText(), "");
    RawMap maps(200, 24), background(200, 24);
    maps.drawAll(hint);
    EXPECT_TRUE(sameInside(maps.raw, background.raw, background.raw, {}));
}

TEST_F(HintFixture, OneAndTwoGroupLines)
{
    gain.openEditGesture();
    gain.setFromEditor(0.75);
    tick(0.015);
    EXPECT_EQ(hint.shownText(), "Gain = 0.75 dB");

    mirror.openEditGesture();
    mirror.setFromEditor(0.5);
    tick(0.015);
    EXPECT_EQ(hint.shownText(), "Mirror = 0.50%   Gain = 0.75 dB") << "the latest change first";
    gain.setFromEditor(0.8);
    tick(0.015);
    // Changing gain again moves it back to the front.
    EXPECT_EQ(hint.shownText(), "Gain = 0.80 dB   Mirror = 0.50%");

    mirror.closeEditGesture();
    gain.setFromEditor(0.9);
    tick(0.015);
    // Closing mirror's gesture drops it from the line at the next change.
    EXPECT_EQ(hint.shownText(), "Gain = 0.90 dB") << "the other gesture has ended";
    gain.closeEditGesture();
    // 1 + 260 ticks is 3.915 s, still within the four seconds. 13 more reach 4.11 s, past them.
    tick(3.9);
    EXPECT_TRUE(hint.lineVisible());
    tick(0.2);
    EXPECT_EQ(hint.shownText(), "") << "hidden four seconds after the last change";
}

TEST_F(HintFixture, ChangesOutsideAGestureAreIgnored)
{
    gain.openEditGesture();
    gain.setFromEditor(0.6);
    gain.closeEditGesture();
    tick(3.9);
    // A host-side change outside any edit gesture must neither show nor extend the timer.
    gain.applyHostNormalizedValue(0.1); // host automation
    hidden.openEditGesture();
    hidden.setFromEditor(2); // not automatable: never heard
    hidden.closeEditGesture();
    tick(0.015);
    EXPECT_EQ(hint.shownText(), "Gain = 0.60 dB");
    tick(0.2);
    EXPECT_EQ(hint.shownText(), "") << "automation did not restart the four seconds";
}

TEST_F(HintFixture, FlashesAreTimedInTicksAndCutAt256Bytes)
{
    hint.flashMessage("No more bands available.", 0);
    EXPECT_FALSE(hint.flashing());
    EXPECT_EQ(hint.shownText(), "") << "0 ms: stored, not shown";

    hint.flashMessage("No more bands available.", 1500);
    EXPECT_EQ(hint.shownText(), "No more bands available.");
    // Reading the count discards invalidations caused by starting the flash, so only those from
    // the countdown are counted.
    tree.rawInvalidations();
    int ticks = 0;
    while (hint.flashing() && ticks < 1000) {
        hint.stepAnimation(0.015, 0);
        ++ticks;
    }
    // 1500 / 15 is 100 ticks; the tolerance of one allows for rounding in the countdown.
    EXPECT_NEAR(ticks, 100, 1) << "1.5 s of 15 ms ticks (single-precision countdown)";
    EXPECT_EQ(tree.rawInvalidations(), 1u) << "only the end of the flash repaints";
    EXPECT_EQ(hint.shownText(), "");

    const std::string long300(300, 'x');
    // The text is cut to 256 bytes.
    hint.flashMessage(long300, 100);
    EXPECT_EQ(hint.shownText(), long300.substr(0, 256));
}

TEST_F(HintFixture, LongLinesAreCutAt255Characters)
{
    static const std::string longName(300, 'n');
    LinearFloatParameter wordy{longName, "", 0, 0.5, 0.0, 1.0};
    Parameter* one[1] = {&wordy};
    auto other = std::make_unique<UIGlobalHint>(tree.context(), std::span<Parameter* const>(one), font);
    other->startListening(); // outside a tree nobody else starts it
    wordy.openEditGesture();
    wordy.setFromEditor(0.2);
    wordy.closeEditGesture();
    other->stepAnimation(0.015, 0);
    // The name alone is 300 characters, so the line is cut to 255.
    EXPECT_EQ(other->shownText(), longName.substr(0, 255));
}

TEST_F(HintFixture, DrawsCentredOnTheBaselineAndCropInvariant)
{
    hint.textOffsetX = 3.3f;
    gain.openEditGesture();
    gain.setFromEditor(0.75);
    gain.closeEditGesture();
    tick(0.015);
    RawMap maps(200, 24), background(200, 24);
    maps.drawAll(hint);
    int32_t minX = 200, maxX = 0, maxY = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (!(maps.raw.at(x, y) == background.raw.at(x, y)))
                minX = std::min(minX, x), maxX = std::max(maxX, x + 1), maxY = std::max(maxY, y + 1);
    // The element is 200 wide with its centre at 100, so the offset puts the text centre at 103.
    // minX + maxX should then be about 206, within 3.
    EXPECT_LE(std::abs(minX + maxX - 206), 3) << "centred on the element's centre plus the offset";
    // With a 24-pixel height the centre is row 12, so no drawn row may lie below 13.
    EXPECT_LE(maxY, 14) << "the baseline lies on the vertical centre";
    expectRawCropInvariant(hint);
    hint.flashMessage("Flash", 500);
    expectRawCropInvariant(hint);
}

} // namespace
