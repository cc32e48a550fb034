/*
 * Tests the pair of EQ displays, one for the sidechain section and one for the output section, by
 * sending pointer, wheel and key events through the input router. Results are read back as client
 * parameter values, band selection flags and the recording host's list of gesture calls. The
 * fixture pairs the two controls and lays them side by side, with the output shifted 400 pixels
 * right in router space. Bands are shown by writing their parameters as a host would and then
 * resyncing both controls. Most tests end by requiring every automation to sit inside an open
 * gesture, and the drawing tests compare pixels of plain images.
 */
#include "editor/eq_control.h"

#include "engine/eq_curve.h"
#include "engine/parameter_list.h"
#include "tests/editor/display_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>

namespace {

using namespace norix;
using namespace displaytest;
using zarn::EqGestureState;
using zarn::EqSection;
using zarn::EqZone;
using zarn::UIEQControl;
namespace param = zarn::param;

// The pair as the editor places it at its design size, side by side here.
struct EqTest : ::testing::Test, DisplayFixture {
    // The output control's left edge in router space; press, handleX and the random test add it
    // for out, so callers can pass either control's own coordinates.
    static constexpr int32_t outputLeft = 400;
    // The hint is built with no parameters; both controls get a pointer to it, and refusals such
    // as the full-slots message flash there.
    UIGlobalHint& hint = root.makeChild<UIGlobalHint>(*root.context, std::span<Parameter* const>{}, font);
    UIEQControl& sc = root.makeChild<UIEQControl>(*root.context, font, *client, EqSection::sidechain, &hint);
    UIEQControl& out = root.makeChild<UIEQControl>(*root.context, font, *client, EqSection::output, &hint);
    // No modifiers; release() and several direct router calls pass it.
    MouseState none;

    EqTest()
    {
        // Pairing lets a selection, key, drag or deletion in one control act on the other
        // control's bands as well, which most tests below depend on.
        UIEQControl::pair(sc, out);
        sc.setPosition({0, 0, 325, 150});
        out.setPosition({outputLeft, 0, outputLeft + 325, 150});
        // The curves are computed up front, so tests that read curveX and curveY before any draw
        // see the current parameters.
        sc.recomputeCurve();
        out.recomputeCurve();
    }

    // Every field is written through set(), as a host would write it, and then both controls
    // resync their band records and curves. Without the resync, handle positions and curve points
    // would still show the earlier values until the next draw.
    void showBand(bool sidechain, int k, double hz, double gain, double bw, bool enabled = true)
    {
        // Maps a band field of slot k to its parameter index in the chosen section.
        const auto index = [&](int field) { return sidechain ? param::sidechainBand(k, field) : param::outputBand(k, field); };
        set(index(param::BandEnable), enabled);
        set(index(param::BandHz), hz);
        set(index(param::BandGain), gain);
        set(index(param::BandWidth), bw);
        set(index(param::BandVisible), 1);
        sc.syncBandsFromParameters();
        out.syncBandsFromParameters();
        sc.recomputeCurve();
        out.recomputeCurve();
    }
    // Router positions of a band's handle (the records as the next frame would sync them).
    int32_t handleX(UIEQControl& eq, int k)
    {
        eq.syncBandsFromParameters();
        // The frequency is mapped to x and rounded, and outputLeft is added for out. For example,
        // an output band that maps to 120.4 gives router x 520.
        return int32_t(std::lround(eq.mapX(eq.band(k).frequencyHz))) + (&eq == &out ? outputLeft : 0);
    }
    int32_t handleY(UIEQControl& eq, int k)
    {
        eq.syncBandsFromParameters();
        // No offset is needed because both controls have their top edge at 0.
        return int32_t(std::lround(eq.mapY(eq.band(k).gainDb)));
    }
    bool press(UIEQControl& eq, int32_t x, int32_t y, PointerButton b = PointerButton::left, bool dbl = false,
               MouseState s = {})
    {
        // Clicks on out are shifted by outputLeft, so x and y are the control's own coordinates.
        return router.pointerPressed(x + (&eq == &out ? outputLeft : 0), y, b, dbl, s);
    }
    bool pressBand(UIEQControl& eq, int k, PointerButton b = PointerButton::left, bool dbl = false, MouseState s = {})
    {
        return router.pointerPressed(handleX(eq, k), handleY(eq, k), b, dbl, s);
    }
    // Band 0 of each control, both selected.
    void selectOneBandInEach()
    {
        // The sidechain band is at 300 Hz and +6 dB, the output band at 3000 Hz and −6 dB; both
        // are enabled and visible.
        showBand(true, 0, 300, 6, 30);
        showBand(false, 0, 3000, -6, 30);
        MouseState shift;
        shift.shiftDown = true;
        pressBand(sc, 0);
        release();
        // With shift held, the press on the output adds its band to the selection instead of
        // replacing the sidechain one.
        pressBand(out, 0, PointerButton::left, false, shift);
        release();
    }
    // Only the deltas vary; the absolute point stays at (200, 75) in every call.
    void moveBy(int32_t dx, int32_t dy, MouseState s = {}) { router.pointerMoved(200, 75, dx, dy, s); }
    // The release always uses the left button at (0, 0); right-button drags call pointerReleased
    // themselves.
    void release() { router.pointerReleased(0, 0, PointerButton::left, none); }
    int scBand(int k, int field) { return param::sidechainBand(k, field); }
    int outBand(int k, int field) { return param::outputBand(k, field); }
};

TEST_F(EqTest, ColumnsSpanTheAxisAndAFlatSettingLiesOnTheZeroLine)
{
    // Column 0 sits at 8.5 Hz and column 255 at 22 kHz, so there are 256 columns.
    EXPECT_FLOAT_EQ(sc.columnHz(0), 8.5f);
    EXPECT_NEAR(sc.columnHz(255), 22000.0f, 0.01f);
    EXPECT_NEAR(sc.columnNote(0), 0.673f, 1e-3);
    EXPECT_NEAR(sc.columnNote(255), 136.726f, 1e-3);
    for (int j : {0, 100, 255}) {
        // No band is visible yet, so every sampled column is 0 dB and lies on the zero line.
        EXPECT_FLOAT_EQ(sc.curveDb(j), 0.0f);
        EXPECT_FLOAT_EQ(sc.curveY(j), sc.mapY(0.0f));
    }
    // The zero line is 75, the vertical middle of the 150-pixel-high control.
    EXPECT_NEAR(sc.mapY(0.0f), 75.0f, 1e-4);
    EXPECT_NEAR(sc.curveX(0), sc.plotLeft(), 1e-3);
    EXPECT_NEAR(sc.curveX(255), sc.plotRight(), 1e-3);
}

TEST_F(EqTest, TheDrawnCurveIsTheEnginesCurve)
{
    set(param::SidechainEqEnable, 0); // a switched-off section still shows its curve
    set(param::SidechainTilt, 1.5);
    showBand(true, 0, 120, 9, 20);
    showBand(true, 3, 3000, -14, 8);
    // Band 5 is left out of the reference settings below, so a match at every column shows that
    // the disabled band contributes nothing.
    showBand(true, 5, 9000, 20, 30, false); // a disabled band adds nothing
    zarn::EqSettings settings;
    // The reference is switched on even though the section is off, matching the display, which
    // draws the curve regardless.
    settings.enabled = true;
    settings.bands[0] = {true, 120, 9, 20};
    settings.bands[3] = {true, 3000, -14, 8};
    settings.tiltDb = 1.5f;
    // One column in fifteen is checked (0, 15, … 255), each against computeEqCurve evaluated at
    // that column's note and converted to dB.
    for (int j = 0; j < UIEQControl::columnCount; j += 15) {
        const float note = sc.columnNote(j);
        float gain = 1.0f;
        zarn::computeEqCurve(&note, &gain, 1, settings);
        EXPECT_NEAR(sc.curveDb(j), 20.0f * std::log10(gain), 1e-4) << j;
        EXPECT_FLOAT_EQ(sc.curveY(j), sc.mapY(sc.curveDb(j)));
        EXPECT_FLOAT_EQ(sc.curveX(j), sc.mapX(sc.columnHz(j)));
    }
    // The stroke covers the plotted points.
    auto image = filledImage(325, 150, {0, 0, 0, 255});
    // On a black image, a magenta stroke gives a red channel above 40 at each sampled point, read
    // at the truncated integer position.
    sc.curveColor = {255, 0, 255, 255};
    sc.drawRawLayer(image.view(), std::vector<IntRect>{{0, 0, 325, 150}});
    for (int j = 20; j < 250; j += 23) {
        const ColorRGBA8 p = image.view().at(int32_t(sc.curveX(j)), int32_t(sc.curveY(j)));
        EXPECT_GT(p.r, 40) << j;
    }
}

TEST_F(EqTest, AChangeMarksTheCurveStaleUntilTheNextDraw)
{
    // A freshly built control starts clean; a parameter write marks the curve stale and a draw
    // clears the flag.
    EXPECT_FALSE(sc.curveIsStale());
    set(param::sidechainBand(2, param::BandGain), 4);
    EXPECT_TRUE(sc.curveIsStale());
    auto image = filledImage(325, 150, {0, 0, 0, 255});
    sc.drawRawLayer(image.view(), std::vector<IntRect>{{0, 0, 325, 150}});
    EXPECT_FALSE(sc.curveIsStale());
}

TEST_F(EqTest, APressOnTheCurveCreatesABandThatTheSameDragMoves)
{
    set(param::SidechainEqEnable, 0);
    const int j = 120;
    // The press lands 3 pixels below curve point 120 of a section that is switched off. It creates
    // the band in slot 0, the first free slot, and switches the section on.
    ASSERT_TRUE(press(sc, int32_t(sc.curveX(j)), int32_t(sc.curveY(j)) + 3));
    EXPECT_TRUE(on(param::SidechainEqEnable));
    EXPECT_TRUE(on(scBand(0, param::BandVisible)));
    EXPECT_TRUE(on(scBand(0, param::BandEnable)));
    EXPECT_NEAR(value(scBand(0, param::BandHz)), sc.columnHz(j), 0.05 * sc.columnHz(j)); // on the nearest curve point
    EXPECT_NEAR(value(scBand(0, param::BandGain)), 0.0, 1e-3);
    // A band created on the curve gets width 37.5; a ctrl-click away from the curve gives 40, as
    // the next test shows.
    EXPECT_DOUBLE_EQ(value(scBand(0, param::BandWidth)), 37.5);
    EXPECT_TRUE(sc.band(0).selected);
    const double hz = value(scBand(0, param::BandHz));
    // The same press continues as a drag: 20 pixels right and 15 up raise both the frequency and
    // the gain of the new band.
    moveBy(20, -15);
    release();
    EXPECT_GT(value(scBand(0, param::BandHz)), hz);
    EXPECT_GT(value(scBand(0, param::BandGain)), 0.0);
    EXPECT_EQ(sc.gestureState(), EqGestureState::idle);
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, CreationFollowsTheButtonAndModifierRules)
{
    MouseState ctrl;
    ctrl.ctrlDown = true;
    // Far from the curve: ctrl + left creates at the click, ctrl + right does nothing.
    EXPECT_FALSE(press(out, 200, 20, PointerButton::right, false, ctrl));
    ASSERT_TRUE(press(out, 200, 20, PointerButton::left, false, ctrl));
    release();
    EXPECT_NEAR(value(outBand(0, param::BandGain)), out.gainAtY(20), 1e-4);
    EXPECT_DOUBLE_EQ(value(outBand(0, param::BandWidth)), 40);
    // Right press on the curve: a band whose drag only moves the gain.
    ASSERT_TRUE(press(out, int32_t(out.curveX(60)), int32_t(out.curveY(60)), PointerButton::right));
    EXPECT_TRUE(out.rightButtonDrag());
    const double hz = value(outBand(1, param::BandHz));
    moveBy(30, -10);
    router.pointerReleased(0, 0, PointerButton::right, none);
    EXPECT_DOUBLE_EQ(value(outBand(1, param::BandHz)), hz);
    EXPECT_GT(value(outBand(1, param::BandGain)), 0);
    // A plain press far from the curve starts a rubber band instead.
    EXPECT_TRUE(press(out, 150, 20));
    EXPECT_EQ(out.gestureState(), EqGestureState::rubberBand);
    release();
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, AllSlotsInUseRefusesANewBandWithAMessage)
{
    // Fills every slot of the sidechain, so the ctrl-click below has no slot left.
    for (int k = 0; k < UIEQControl::bandCount; ++k)
        showBand(true, k, 30.0 * (k + 1), -30, 10);
    MouseState ctrl;
    ctrl.ctrlDown = true;
    EXPECT_FALSE(press(sc, 200, 40, PointerButton::left, false, ctrl));
    EXPECT_TRUE(hint.flashing());
    EXPECT_EQ(hint.shownText(), "No more bands available.");
    // 99 steps of 0.015 s make 1.485 s, still inside the 1.5 s; one more step of 0.02 s reaches
    // 1.505 s and ends the flash.
    for (int i = 0; i < 99; ++i) // shown for 1.5 s
        hint.stepAnimation(0.015, 0);
    EXPECT_TRUE(hint.flashing());
    hint.stepAnimation(0.02, 0);
    EXPECT_FALSE(hint.flashing());
}

TEST_F(EqTest, DragsMoveFrequencyGainAndWidthOfTheSelectionOfBoth)
{
    set(param::CompRatio, 10); // the other control's gains move by a quarter
    showBand(true, 0, 200, 0, 30);
    showBand(false, 0, 1000, 0, 30);
    MouseState shift;
    shift.shiftDown = true;
    // The first press selects sidechain band 0 alone; the shift press then adds output band 0.
    ASSERT_TRUE(pressBand(sc, 0));
    release();
    ASSERT_TRUE(pressBand(out, 0, PointerButton::left, false, shift)); // adds to the selection
    release();
    ASSERT_TRUE(sc.band(0).selected && out.band(0).selected);
    // A plain press on a band that is already selected keeps both selected, so the drag moves both
    // bands.
    ASSERT_TRUE(pressBand(out, 0));
    moveBy(0, -10);
    release();
    const double ownGain = value(outBand(0, param::BandGain));
    const double otherGain = value(scBand(0, param::BandGain));
    // A 10-pixel move up gives 10 × 0.6 × 48 / 125 = 2.304 dB on the dragged output band.
    EXPECT_NEAR(ownGain, 10 * 0.6 * 48.0 / (150 - 2 * 12.5), 1e-3);
    // Output to sidechain: scaled by the ratio (at most 4), in the output's geometry.
    EXPECT_NEAR(otherGain, out.gainAtY(out.mapY(0) - 10 * 0.6f * 4.0f), 1e-3);
    // ctrl: the width follows the vertical move (down widens); the frequency follows x.
    MouseState ctrl;
    ctrl.ctrlDown = true;
    ASSERT_TRUE(pressBand(sc, 0));
    moveBy(5, 10, ctrl);
    release();
    // With ctrl held, 10 pixels down widen the band from 30 to 36, while its gain stays where the
    // previous drag left it.
    EXPECT_NEAR(value(scBand(0, param::BandWidth)), 36, 1e-3);
    EXPECT_GT(value(scBand(0, param::BandHz)), 200);
    EXPECT_NEAR(value(scBand(0, param::BandGain)), otherGain, 1e-9);
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, TheWheelChangesTheWidthOfTheBandUnderThePointer)
{
    showBand(false, 2, 500, 6, 30);
    // One wheel notch narrows the band from 30 to 27.5. The first host call is the begin of the
    // width parameter, so the gesture opens before any automation.
    EXPECT_TRUE(router.wheelTurned(handleX(out, 2), handleY(out, 2), 0, 1, none));
    EXPECT_NEAR(value(outBand(2, param::BandWidth)), 27.5, 1e-4);
    EXPECT_EQ(host.calls.front(), "begin " + std::to_string(outBand(2, param::BandWidth)));
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, KeysToggleCopyDeleteAndDeselect)
{
    showBand(true, 0, 100, 12, 30);
    showBand(true, 1, 1000, -9, 30);
    showBand(true, 2, 5000, 30, 30);
    // Output slots 2 to 9 are filled, leaving only slots 0 and 1 free for the copy.
    for (int k = 0; k < 8; ++k)
        showBand(false, k + 2, 100.0 * (k + 1), 0, 30);
    MouseState shift;
    shift.shiftDown = true;
    for (int k = 0; k < 3; ++k) {
        pressBand(sc, k, PointerButton::left, false, shift);
        release();
    }
    // d mutes every selected band.
    EXPECT_TRUE(router.keyPressed(lowerLetterKey('d')));
    EXPECT_FALSE(on(scBand(0, param::BandEnable)) || on(scBand(1, param::BandEnable)) || on(scBand(2, param::BandEnable)));
    // Upper-case D switches the selected bands back on.
    EXPECT_TRUE(router.keyPressed(upperLetterKey('D')));
    EXPECT_TRUE(on(scBand(1, param::BandEnable)));
    // m copies into the two free output slots at two thirds of the gain, then runs out.
    EXPECT_TRUE(router.keyPressed(lowerLetterKey('m')));
    // Copies get two thirds of the gain: 12 becomes 8 and −9 becomes −6. The third band, at 30 dB,
    // finds no free slot, so the hint shows the full-slots message.
    EXPECT_NEAR(value(outBand(0, param::BandGain)), 8, 1e-4);
    EXPECT_NEAR(value(outBand(1, param::BandGain)), -6, 1e-4);
    EXPECT_NEAR(value(outBand(0, param::BandHz)), 100, 1e-3);
    EXPECT_EQ(hint.shownText(), "No more bands available.");
    // After the copy, the selection moves to the new output bands and leaves the sidechain ones.
    EXPECT_FALSE(sc.band(2).selected);
    EXPECT_TRUE(out.band(0).selected && out.band(1).selected);
    // Delete switches the focused control's section on, removes the selection of both and keeps
    // the bands' values.
    set(param::SidechainEqEnable, 0);
    EXPECT_TRUE(router.keyPressed(KeyCode::deleteKey));
    EXPECT_TRUE(on(param::SidechainEqEnable));
    EXPECT_FALSE(on(outBand(0, param::BandVisible)) || on(outBand(1, param::BandVisible)));
    EXPECT_NEAR(value(outBand(0, param::BandGain)), 8, 1e-4);
    // Escape deselects; other keys pass.
    pressBand(sc, 0);
    release();
    EXPECT_TRUE(router.keyPressed(KeyCode::escape));
    EXPECT_FALSE(sc.band(0).selected);
    // An unhandled key returns false, so the router can pass it on.
    EXPECT_FALSE(router.keyPressed(lowerLetterKey('x')));
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, DoubleClickMutesAndAltClickRemoves)
{
    showBand(false, 4, 700, 5, 30);
    // A double click mutes the band but still starts a band drag, which the release below closes.
    ASSERT_TRUE(pressBand(out, 4, PointerButton::left, true));
    EXPECT_FALSE(on(outBand(4, param::BandEnable)));
    EXPECT_EQ(out.gestureState(), EqGestureState::bandDrag);
    release();
    MouseState alt;
    alt.altDown = true;
    ASSERT_TRUE(pressBand(out, 4, PointerButton::left, false, alt));
    EXPECT_FALSE(on(outBand(4, param::BandVisible)));
    // Alt-click only hides the band; its frequency stays in the slot.
    EXPECT_NEAR(value(outBand(4, param::BandHz)), 700, 1e-3);
    release();
    EXPECT_EQ(gestureFault(host.calls), "");
}

// A deleted band must stop filtering, not only disappear: every way of deleting switches the
// band's enable off as well as its visibility, in both controls of the pair.
TEST_F(EqTest, EveryWayOfDeletingSwitchesTheBandOffAsWellAsHidingIt)
{
    MouseState alt;
    alt.altDown = true;
    const std::vector<std::pair<const char*, std::function<void(EqTest&)>>> deletions = {
        {"Delete key", [](EqTest& t) { EXPECT_TRUE(t.router.keyPressed(KeyCode::deleteKey)); }},
        {"Backspace key", [](EqTest& t) { EXPECT_TRUE(t.router.keyPressed(KeyCode::backspace)); }},
        {"delete zone", [](EqTest& t) { EXPECT_TRUE(t.press(t.sc, 5, 5)); t.release(); }},
        {"alt-click", [alt](EqTest& t) { EXPECT_TRUE(t.pressBand(t.sc, 0, PointerButton::left, false, alt)); t.release(); }},
    };
    // Each round first selects band 0 in both controls again, and that also switches the bands
    // back on. The gesture record accumulates over all four rounds, so every round's check covers
    // the earlier ones as well.
    for (const auto& [how, remove] : deletions) {
        SCOPED_TRACE(how);
        selectOneBandInEach();
        ASSERT_TRUE(on(scBand(0, param::BandEnable)) && on(outBand(0, param::BandEnable)));
        remove(*this);
        for (int index : {scBand(0, param::BandEnable), scBand(0, param::BandVisible), outBand(0, param::BandEnable),
                          outBand(0, param::BandVisible)})
            EXPECT_FALSE(on(index)) << "parameter " << index;
        EXPECT_NEAR(value(scBand(0, param::BandHz)), 300, 1e-3) << "values stay for the next band in the slot";
        EXPECT_EQ(gestureFault(host.calls), "");
    }
}

TEST_F(EqTest, ZonesActOnTheSelectionOnly)
{
    showBand(true, 0, 300, 10, 30);
    const int32_t gutterX = 5;
    // Nothing selected here: not handled, even with a selection in the other control.
    showBand(false, 0, 300, 4, 30);
    pressBand(out, 0);
    release();
    // The sidechain has no selection of its own here (the output has one), so the gutter press is
    // refused.
    EXPECT_FALSE(press(sc, gutterX, 75));
    // The sidechain's left gutter has delete at the top, gain scaling in the middle and copy at
    // the bottom. The output has scaling on its right edge and nothing on its left.
    EXPECT_EQ(sc.zoneAt(gutterX, 75), EqZone::scaleGains);
    EXPECT_EQ(sc.zoneAt(gutterX, 5), EqZone::deleteBands);
    EXPECT_EQ(sc.zoneAt(gutterX, 145), EqZone::copyBands);
    EXPECT_EQ(out.zoneAt(320, 75), EqZone::scaleGains);
    EXPECT_EQ(out.zoneAt(5, 75), EqZone::none);
    // Scaling: up by 100 pixels doubles (clamped at 2).
    MouseState shift;
    shift.shiftDown = true;
    pressBand(sc, 0);
    release();
    pressBand(out, 0, PointerButton::left, false, shift); // (the refused press took the focus and the selection)
    release();
    ASSERT_TRUE(press(sc, gutterX, 75));
    moveBy(0, -100);
    // A move of 100 pixels up would give 2, and 2 is also the clamp. The sidechain gain goes from
    // 10 to 20 and the output's from 4 to 8.
    EXPECT_FLOAT_EQ(sc.gainScaleFactor(), 2.0f);
    EXPECT_NEAR(value(scBand(0, param::BandGain)), 20, 1e-4);
    EXPECT_NEAR(value(outBand(0, param::BandGain)), 8, 1e-4);
    moveBy(0, 250);
    // A further 250 pixels down brings the factor to −1, so the sidechain gain becomes −10. The
    // release then resets the factor to 1 and keeps the scaled gains.
    EXPECT_FLOAT_EQ(sc.gainScaleFactor(), -1.0f);
    release();
    EXPECT_FLOAT_EQ(sc.gainScaleFactor(), 1.0f);
    EXPECT_NEAR(value(scBand(0, param::BandGain)), -10, 1e-4);
    // Delete zone.
    ASSERT_TRUE(press(sc, gutterX, 5));
    release();
    EXPECT_FALSE(on(scBand(0, param::BandVisible)) || on(outBand(0, param::BandVisible)));
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, NoPointerIsInNoZoneAtAnySize)
{
    for (int width : {325, 1200, 3000}) {
        // The height keeps the 150 : 325 ratio, for example 1200 × 553 and 3000 × 1384.
        sc.setPosition({0, 0, width, width * 150 / 325});
        out.setPosition({0, 0, width, width * 150 / 325});
        for (UIEQControl* eq : {&sc, &out}) {
            EXPECT_EQ(eq->zoneAt(UIEQControl::noPointer, UIEQControl::noPointer), EqZone::none);
            // For the sidechain, and at widths below 1100, the point (1000, 1000) must lie in no
            // zone.
            EXPECT_EQ(eq->zoneAt(1000, 1000), eq == &sc || width < 1100 ? EqZone::none : eq->zoneAt(1000, 1000));
        }
    }
    sc.setPosition({0, 0, 3250, 1500});
    sc.mouseMoved(1000, 1000, 0, 0, none);
    // After the pointer leaves, a search with noPointer finds no band, even within a radius of
    // 1e6.
    sc.pointerLeft();
    EXPECT_EQ(sc.bandNear(UIEQControl::noPointer, UIEQControl::noPointer, 1e6f), -1);
}

TEST_F(EqTest, RubberBandsSelectEnabledBandsUnlessShiftAddsDisabledOnes)
{
    showBand(true, 0, 300, 0, 30);
    showBand(true, 1, 400, 0, 30, false);
    showBand(false, 0, 300, 0, 30);
    pressBand(out, 0);
    release();
    // Sweeps from 200 Hz to 500 Hz and from y 60 to 90, which encloses both sidechain bands at 300
    // and 400 Hz on the zero line at y 75.
    const auto sweep = [&](MouseState s) {
        ASSERT_TRUE(press(sc, int32_t(sc.mapX(200)), 60, PointerButton::left, false, s));
        moveBy(int32_t(sc.mapX(500) - sc.mapX(200)), 30, s);
        release();
    };
    sweep({});
    EXPECT_TRUE(sc.band(0).selected);
    EXPECT_FALSE(sc.band(1).selected);
    // The plain sweep catches the enabled band 0 and leaves the disabled band 1. The output's
    // selection survives because the sweep caught something.
    EXPECT_TRUE(out.band(0).selected); // something was caught: the other selection stays
    MouseState shift;
    shift.shiftDown = true;
    // With shift held, the sweep also takes the disabled band 1.
    sweep(shift);
    EXPECT_TRUE(sc.band(1).selected);
    // An empty sweep clears both.
    ASSERT_TRUE(press(sc, int32_t(sc.mapX(20)), 20));
    // A 3-pixel sweep near 20 Hz catches nothing and clears the selections of both controls.
    moveBy(3, 3);
    release();
    EXPECT_FALSE(sc.band(0).selected || out.band(0).selected);
}

TEST_F(EqTest, LabelsFormatFrequenciesGainsAndWidths)
{
    struct Case {
        float hz;
        const char* text;
    } cases[] = {{8.5f, "8.50  Hz"}, {50, "50.0 Hz"}, {440, "440 Hz"}, {2500, "2.50 kHz"}, {12000, "12.0 kHz"}};
    for (const Case& c : cases) {
        char text[16];
        UIEQControl::formatFrequencyLabel(c.hz, text);
        EXPECT_STREQ(text, c.text);
    }
    char text[16];
    // The flag picks the width in ERB over the gain in dB.
    UIEQControl::formatValueLabel(-6, 37.5f, false, text);
    EXPECT_STREQ(text, "-6.0 dB");
    UIEQControl::formatValueLabel(-6, 37.5f, true, text);
    EXPECT_STREQ(text, "37.5 ERB");
}

TEST_F(EqTest, HoveringABandShowsItsLabelsAfterTheDelay)
{
    showBand(true, 0, 440, 6, 30);
    router.pointerMoved(handleX(sc, 0), handleY(sc, 0), 0, 0, none);
    auto plain = filledImage(325, 150, {10, 10, 10, 255});
    sc.drawRawLayer(plain.view(), std::vector<IntRect>{{0, 0, 325, 150}});
    // Forty steps of 0.02 s give 0.8 s of hover without a move.
    for (int i = 0; i < 40; ++i)
        sc.stepAnimation(0.02, 0);
    EXPECT_TRUE(sc.tooltipVisible());
    auto labelled = filledImage(325, 150, {10, 10, 10, 255});
    sc.drawRawLayer(labelled.view(), std::vector<IntRect>{{0, 0, 325, 150}});
    // The frequency label sits near the bottom edge, the value label at the right end.
    const IntRect bottom{0, 100, 325, 150}, right{250, 0, 325, 100};
    // The labels count as shown when some channel differs by more than 100 from the unlabelled
    // render in each region.
    EXPECT_GT(largestDifference(std::as_const(plain).view(), std::as_const(labelled).view(), bottom).largest, 100);
    EXPECT_GT(largestDifference(std::as_const(plain).view(), std::as_const(labelled).view(), right).largest, 100);
    // A wheel turn hides them again.
    router.wheelTurned(handleX(sc, 0), handleY(sc, 0), 0, 1, none);
    sc.stepAnimation(0.02, 0);
    EXPECT_FALSE(sc.tooltipVisible());
}

// The value label reads "ERB" while Ctrl is down and "dB" once it is up, whether or not the
// pointer moves; the key is left to the host as well.
TEST_F(EqTest, TheWidthLabelFollowsTheControlKeyWithoutAPointerMove)
{
    showBand(true, 0, 440, 6, 30);
    const auto render = [&] {
        auto image = filledImage(325, 150, {10, 10, 10, 255});
        sc.drawRawLayer(image.view(), std::vector<IntRect>{{0, 0, 325, 150}});
        return image;
    };
    router.pointerMoved(handleX(sc, 0), handleY(sc, 0), 0, 0, none);
    for (int i = 0; i < 40; ++i)
        sc.stepAnimation(0.02, 0);
    ASSERT_TRUE(sc.tooltipVisible());
    const auto gainLabel = render();

    // The control key returns false so the host still gets it, yet the next render already shows
    // the width.
    EXPECT_FALSE(router.keyPressed(KeyCode::control));
    const auto widthLabel = render();
    const IntRect right{250, 0, 325, 100};
    EXPECT_GT(largestDifference(std::as_const(gainLabel).view(), std::as_const(widthLabel).view(), right).largest, 100)
        << "Ctrl down shows the width at once";

    RectList areas;
    // Areas queued before the release are drained first, so only the release's repaint can make
    // the list non-empty.
    root.context->rawAreas.drainInto(areas);
    EXPECT_FALSE(router.keyReleased(KeyCode::control));
    root.context->rawAreas.drainInto(areas);
    EXPECT_FALSE(areas.empty()) << "the release repaints";
    const auto afterRelease = render();
    EXPECT_EQ(largestDifference(std::as_const(gainLabel).view(), std::as_const(afterRelease).view(), {0, 0, 325, 150})
                  .largest,
              0)
        << "Ctrl up shows the gain again before the pointer moves";
}

TEST_F(EqTest, RandomInputNeverLeavesAGestureOpen)
{
    // A fixed seed makes the 3000 rounds reproducible; a failure names its round.
    std::mt19937 random(26);
    const KeyCode keys[] = {KeyCode::deleteKey, KeyCode::backspace, KeyCode::escape, lowerLetterKey('d'),
                            lowerLetterKey('m'), upperLetterKey('M')};
    for (int round = 0; round < 3000; ++round) {
        MouseState s;
        s.shiftDown = random() % 3 == 0;
        s.ctrlDown = random() % 5 == 0;
        s.altDown = random() % 12 == 0;
        UIEQControl& eq = random() % 2 ? sc : out;
        const int32_t left = &eq == &out ? outputLeft : 0;
        int32_t x = left + int32_t(random() % 325), y = int32_t(random() % 150);
        // Half the events aim at a visible band's handle, or else at one of the 256 curve points.
        if (random() % 2) { // aim at a band or the curve
            const int k = int(random() % 10);
            if (eq.band(k).visible)
                x = handleX(eq, k), y = handleY(eq, k);
            else {
                const int j = int(random() % 256);
                x = left + int32_t(eq.curveX(j)), y = int32_t(eq.curveY(j));
            }
        }
        // Of the nine cases, two press, one releases, one drops the capture, one presses a key,
        // one turns the wheel and three move.
        switch (random() % 9) {
        case 0:
        case 1: router.pointerPressed(x, y, PointerButton(random() % 3), random() % 6 == 0, s); break;
        case 2: router.pointerReleased(x, y, PointerButton::left, s); break;
        case 3: router.captureLost(); break;
        case 4: router.keyPressed(keys[random() % 6]); break;
        case 5: router.wheelTurned(x, y, 0, int32_t(random() % 3) - 1, s); break;
        default: router.pointerMoved(x, y, int32_t(random() % 21) - 10, int32_t(random() % 21) - 10, s);
        }
        // Drawing every 50 rounds also clears the curve's stale mark, so events meet drawn and
        // stale curves alike.
        if (round % 50 == 0) { // the displays draw between events, as the editor's frames do
            auto image = filledImage(325, 150, {0, 0, 0, 255});
            sc.drawRawLayer(image.view(), std::vector<IntRect>{{0, 0, 325, 150}});
            out.drawRawLayer(image.view(), std::vector<IntRect>{{0, 0, 325, 150}});
        }
        // Mid-run, gestures may stay open (closed is false), but no record may ever nest, end
        // without a begin, or automate outside a gesture.
        ASSERT_EQ(gestureFault(host.calls, false), "") << "round " << round;
    }
    // A final left release must close whatever the random events left open, and both controls must
    // end idle.
    release();
    EXPECT_EQ(gestureFault(host.calls), "");
    EXPECT_EQ(sc.gestureState(), EqGestureState::idle);
    EXPECT_EQ(out.gestureState(), EqGestureState::idle);
}

TEST_F(EqTest, KeysReachingOneControlWhileTheOtherDragsCloseEverythingOnce)
{
    selectOneBandInEach();
    ASSERT_TRUE(pressBand(sc, 0)); // dragging both selected bands
    moveBy(5, 5);
    // Escape reaches the output control while the sidechain drags the shared selection; it is
    // handled there, and the ongoing drag must not leave a gesture open or closed twice.
    EXPECT_TRUE(out.keyPressed(KeyCode::escape)); // the other control clears the selection
    moveBy(5, 5);
    EXPECT_TRUE(out.keyPressed(KeyCode::deleteKey));
    // The control that is dragging refuses keys.
    EXPECT_FALSE(sc.keyPressed(lowerLetterKey('d'))); // the dragged control takes no keys
    release();
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, APressOnOneControlWhileTheOtherDragsContinuesTheSameGestures)
{
    selectOneBandInEach();
    // Earlier calls from the selection are dropped, so the count below covers only this drag.
    host.calls.clear();
    ASSERT_TRUE(pressBand(sc, 0));
    moveBy(4, 4);
    // A second button on the other control: the first drag ends, the second one takes it on.
    ASSERT_TRUE(router.pointerPressed(handleX(out, 0), handleY(out, 0), PointerButton::right, false, none));
    moveBy(0, 6);
    router.pointerReleased(0, 0, PointerButton::right, none);
    const std::string gainBegin = "begin " + std::to_string(outBand(0, param::BandGain));
    // The output gain gesture must begin exactly once across the left drag and the right-button
    // takeover.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), gainBegin), 1);
    EXPECT_EQ(gestureFault(host.calls), "");
}

TEST_F(EqTest, APartialRepaintDrawsTheSamePixelsAsAFullOne)
{
    set(param::SidechainTilt, -1);
    showBand(true, 0, 90, 12, 20);
    showBand(true, 1, 2500, -18, 12);
    std::array<float, 64> spectrum, hz, gains;
    for (size_t i = 0; i < 64; ++i) {
        // 64 bins run from 30 Hz upward by a factor of 1.1; every third bin, starting at 0, has
        // gain 1 and the others 0.7.
        hz[i] = 30.0f * std::pow(1.1f, float(i));
        spectrum[i] = 0.05f / (1.0f + float(i) * 0.3f);
        gains[i] = i % 3 ? 0.7f : 1.0f;
    }
    sc.feedDisplay(gains.data(), spectrum.data(), hz.data(), 64);
    for (int i = 0; i < 5; ++i)
        sc.smoothSpectrum(0.05);
    // Band 1 is selected and band 0 hovered until its labels show, so the crop check also covers
    // the selection and the labels.
    pressBand(sc, 1);
    release();
    router.pointerMoved(handleX(sc, 0), handleY(sc, 0), 0, 0, none);
    for (int i = 0; i < 40; ++i)
        sc.stepAnimation(0.02, 0);
    guitest::expectRawCropInvariant(sc);
}

// Renders both controls with bands, a spectrum and gain reduction to
// $ZARN_DISPLAY_RENDER_DIR/eq_controls.png, for looking at.
TEST_F(EqTest, RendersAPictureWhenAsked)
{
    // Runs only when the variable is set; otherwise the test is skipped and writes nothing.
    const char* dir = std::getenv("ZARN_DISPLAY_RENDER_DIR");
    if (!dir)
        GTEST_SKIP() << "set ZARN_DISPLAY_RENDER_DIR to render";
    const ColorRGBA8 peach{248, 204, 179, 255}, yellow{242, 251, 130, 255}, mint{168, 255, 236, 255};
    for (UIEQControl* eq : {&sc, &out}) { // the editor's theme
        eq->gridMajorColor = {0, 0, 0, 255};
        eq->gridMinorColor = {17, 26, 24, 255};
        eq->plotMargin = 13;
        eq->lineThickness = 0.22f;
        eq->curveStrokeWidth = 1.5f;
        eq->bandFillAlpha = {45, 20, 1};
        eq->curveColor = eq->bandActiveColor = eq->bandSelectedColor = peach;
        eq->handleRadius = 4.5f;
        eq->bandInactiveColor = {100, 100, 100, 255};
        eq->bandDisabledColor = {60, 60, 60, 255};
        eq->bandEditColor = eq->guideEditColor = yellow;
        eq->rubberBandColor = {242, 251, 130, 16};
        eq->candidateRingColor = {110, 110, 110, 255};
        eq->hoverOverlayColor = {248, 204, 179, 4};
        eq->guideColor = {250, 250, 250, 255};
        eq->labelBackColor = {20, 31, 28, 220};
        eq->guideThickness = 0.5f;
        eq->guideAlpha = 60;
        eq->labelFontSize = 12;
        eq->labelInset = 6;
        eq->tooltipDelay = 0.66f;
        eq->spectrumBarWidth = 0.5f;
        eq->spectrumColor = {mint.r, mint.g, mint.b, 130};
        eq->disabledColor = {110, 110, 110, 130};
        eq->spectrumOffsetDb = 45;
        eq->spectrumSmoothing = 0.35f;
        eq->spectrumInterval = 0.02f;
        eq->gainCurveColor = {peach.r, peach.g, peach.b, 130};
        eq->gainCurveSmoothing = 0.003f;
    }
    // The width is 325 with ZARN_RENDER_SMALL set, otherwise 650; the height follows 150 : 325,
    // for example 650 gives 300.
    const int32_t w = std::getenv("ZARN_RENDER_SMALL") ? 325 : 650, h = w * 150 / 325, gap = 40;
    sc.setPosition({0, 0, w, h});
    out.setPosition({w + gap, 0, 2 * w + gap, h});
    showBand(true, 0, 60, -12, 18);
    showBand(true, 1, 350, 6, 30);
    showBand(true, 2, 4200, 14, 14);
    showBand(true, 3, 12000, -8, 24, false);
    showBand(false, 0, 90, 4, 30);
    showBand(false, 1, 2800, -5, 16);
    showBand(false, 2, 9000, 3.5, 40);
    set(param::OutputTilt, 0.3);
    // A music-like spectrum (falling 4.5 dB per octave, some peaks) with up to 9 dB of reduction.
    std::array<float, 64> hz, sidechain, output, gains;
    std::mt19937 random(3);
    for (size_t i = 0; i < 64; ++i) {
        // Bin centres start at 25 Hz and double every 6.5 bins. The level falls 4.5 dB per octave
        // above 100 Hz, with up to 7.9 dB of random spread and 6 dB more on every ninth bin
        // starting at bin 4.
        hz[i] = 25.0f * std::pow(2.0f, float(i) / 6.5f);
        const float octaves = std::log2(hz[i] / 100.0f);
        const float db = -22.0f - 4.5f * std::max(0.0f, octaves) + float(random() % 80) * 0.1f +
                         (i % 9 == 4 ? 6.0f : 0.0f);
        sidechain[i] = std::pow(10.0f, db / 20.0f);
        // The output's spectrum is the sidechain's, 3 dB lower.
        output[i] = std::pow(10.0f, (db - 3.0f) / 20.0f);
        // The reduction shrinks by 0.25 dB per bin, with random spread added, and is never below 0
        // dB.
        gains[i] = std::pow(10.0f, -std::max(0.0f, 9.0f - 0.25f * float(i) + float(random() % 30) * 0.1f) / 20.0f);
    }
    for (int frame = 0; frame < 30; ++frame) {
        sc.feedDisplay(gains.data(), sidechain.data(), hz.data(), 64);
        // The output control gets only its spectrum, with no gain values.
        out.feedDisplay(nullptr, output.data(), hz.data(), 64);
        sc.stepAnimation(0.025, 0);
        out.stepAnimation(0.025, 0);
    }
    // The sidechain's third band is being dragged; the pointer hovers the output's first band.
    MouseState none;
    // The press stays down while both controls are drawn, so the picture shows the drag; the
    // release comes after the draw.
    router.pointerPressed(handleX(sc, 2), handleY(sc, 2), PointerButton::left, false, none);
    OwnedImage<ColorRGBA8> image = filledImage(2 * w + gap, h, {23, 30, 29, 255});
    // Both views crop the one image, and the 40-pixel gap between them keeps the background
    // colour.
    auto scView = image.view().cropped({0, 0, w, h});
    auto outView = image.view().cropped({w + gap, 0, 2 * w + gap, h});
    out.syncBandsFromParameters();
    // The move goes straight to the output control, in its own coordinates, so no outputLeft is
    // added; its records are synced first so mapX reads the current frequency.
    out.mouseMoved(int32_t(out.mapX(out.band(0).frequencyHz)), handleY(out, 0), 0, 0, none);
    for (int i = 0; i < 40; ++i)
        out.stepAnimation(0.025, 0);
    sc.drawRawLayer(scView, std::vector<IntRect>{{0, 0, w, h}});
    out.drawRawLayer(outView, std::vector<IntRect>{{0, 0, w, h}});
    router.pointerReleased(0, 0, PointerButton::left, none);
    EXPECT_TRUE(writePng(std::string(dir) + "/eq_controls.png", image.view()));
}

} // namespace
