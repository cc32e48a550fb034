// The editor's theme: every style field the editor sets on its widgets, from the three accents.
#include "editor/zarn_theme.h"

#include "editor/zarn_gui.h"

#include <initializer_list>

namespace zarn {

using namespace norix;

// Theme entry point; all styling goes through applyColorScheme.
void ZarnGUI::applyTheme()
{
    applyColorScheme();
}

// The accent members are assigned first because every style helper below reads accentYellow,
// accentMint and accentPeach rather than the constants, so styling before this would use whatever
// the members held.
void ZarnGUI::applyColorScheme()
{
    accentYellow = kAccentYellow;
    accentMint = kAccentMint;
    accentPeach = kAccentPeach;

    logo->animationSpeed = 7.0f;
    logo->emissiveBase = 0;
    logo->emissiveHovered = 60;
    logo->emissiveIdle = 3;

    globalHint->textColor = {200, 200, 200, 255};
    globalHint->flashColor = accentYellow;

    // These five are plain on/off switches, styled without the conditional fields.
    for (UIOnOffSwitch* sw : {expandEnableSwitch, compEnableSwitch, vintageSwitch, sidechainEqEnableSwitch,
                              outputEqEnableSwitch})
        styleSwitch(false, *sw);
    // Only this switch is styled as conditional; styleSwitch casts it by reference, so it must
    // really be a UICondSwitch or std::bad_cast is thrown.
    styleSwitch(true, *expRelativeSwitch);

    styleKnob(false, *stereoLinkKnob);
    // Every knob but stereoLinkKnob goes through the conditional path, so each of these must be a
    // UICondKnob for the dynamic_cast in styleKnob.
    for (UIKnob* knob : std::initializer_list<UIKnob*>{attackHighKnob, attackLowKnob, compReleaseKnob, compLinkBandsKnob, expAttackKnob,
                         expReleaseKnob, expLinkBandsKnob, evenKnob, stageKnob, rateMinKnob, rateMaxKnob})
        styleKnob(true, *knob);

    styleWidthControl(*compWidthControl);
    styleWidthControl(*expWidthControl);

    // The casts give the braced list a single element type, so it deduces as an initializer_list
    // of UIRawSlider pointers.
    for (UIRawSlider* slider : {static_cast<UIRawSlider*>(inputGainSlider), dryGainSlider,
                                static_cast<UIRawSlider*>(wetGainSlider)})
        styleGainSlider(*slider);
    // The tilt sliders run left to right; styleTiltSlider already clears vertical as well.
    for (UIRawSlider* slider : {outputTiltSlider, sidechainTiltSlider}) {
        styleTiltSlider(*slider);
        slider->vertical = false;
    }

    styleSelector(*selectivitySelector);
    styleGainMap(*gainMap);
    styleEQControl(*sidechainEq);
    styleEQControl(*outputEq);
    styleListenControl(*listenControl);

    // The first five entries of neons get the accent edge style; after them the lines alternate,
    // so index 5 is an upper line, 6 a lower one, 7 upper, and so on to the end of the array.
    constexpr size_t edgeCount = 5;
    for (size_t i = 0; i < neons.size(); ++i) {
        if (i < edgeCount)
            styleNeonEdge(*neons[i]);
        else if ((i - edgeCount) % 2 == 0)
            styleNeonUpperLine(*neons[i]);
        else
            styleNeonLowerLine(*neons[i]);
    }
}

// Off and on paddles share the peach hue; only alpha differs (0 versus 255), so the off state
// shows no paddle colour.
void ZarnGUI::styleSwitch(bool conditional, UIOnOffSwitch& sw)
{
    sw.paddleMaterial = {192, 10, 128, 255};
    sw.animationSpeed = 10.0f;
    sw.depthLow = 60000;
    sw.depthHigh = 60000;
    sw.baseDepth = 24158;
    sw.offDiffuse = withAlpha(accentPeach, 0);
    sw.onDiffuse = accentPeach;
    if (!conditional)
        return;
    // The conditional fields exist only on UICondSwitch; callers pass true only for a switch of
    // that type.
    auto& cond = dynamic_cast<UICondSwitch&>(sw);
    cond.activateOnClick = true;
    cond.inactiveOnDiffuse = greyColor(180, 0);
    cond.inactiveOffDiffuse = greyColor(82, 0);
}

// The arc spans from -2.25 to 2.25 with the trail anchored at the minimum, so the trail grows from
// the arc's start rather than from its middle.
void ZarnGUI::styleKnobGeometry(UIKnob& knob)
{
    knob.trailRadiusInner = 0.69f;
    knob.trailRadiusOuter = 0.99f;
    knob.trailOffsetX = 0.0f;
    knob.trailOffsetY = 0.0f;
    knob.angleMin = -2.25f;
    knob.angleTrailOrigin = -2.25f;
    knob.angleMax = 2.25f;
    knob.trailUseBelowColour = false;
}

void ZarnGUI::styleKnob(bool conditional, UIKnob& knob)
{
    // Geometry is applied first so the body, marker and trail settings below build on one arc.
    styleKnobGeometry(knob);
    knob.bodyStyle = KnobBodyStyle::dome;
    knob.bodyRadius = 0.64f;
    knob.bodyDiffuse = accentPeach;
    knob.bodyMaterial = {100, 100, 70, 255};
    knob.markerCount = 34;
    knob.markerRadiusMin = 0.17f;
    knob.markerRadiusMax = 0.17f;
    // Peach at 0.3 gives {74, 61, 54}; pressed and idle markers share this colour and differ only
    // in alpha (24 versus 0).
    knob.markerDiffusePressed = scaleColor(accentPeach, 0.3f, 24);
    knob.markerDiffuseIdle = scaleColor(accentPeach, 0.3f, 0);
    knob.markerMaterial = {0, 14, 128, 255};
    knob.markerDistanceIdle = 0.95f;
    knob.markerDistancePressed = 0.945f;
    knob.markerDepth = 30000;
    knob.trailEnabled = true;
    knob.trailDiffuseLit = withAlpha(accentPeach, 140);
    // Peach at 0.6 gives {149, 122, 107}, with zero alpha.
    knob.trailDiffuseUnlit = scaleColor(accentPeach, 0.6f, 0);
    knob.trailUseBelowColour = false;
    if (!conditional)
        return;
    // Reached only for knobs passed with conditional = true; any other knob type throws
    // std::bad_cast here.
    auto& cond = dynamic_cast<UICondKnob&>(knob);
    cond.greyWhenInactive = false;
    cond.inactiveBodyDiffuse = greyColor(200, 0);
    cond.inactiveTrailLit = greyColor(160, 0);
    cond.inactiveTrailUnlit = greyColor(55, 0);
    cond.activateOnClick = true;
}

void ZarnGUI::styleWidthControl(UIWidthControl& control)
{
    control.onColor = accentPeach;
    control.offColor = greyColor(65, 200);
    control.disabledColor = greyColor(130, 220); // the width stays readable while greyed
    control.dragColor = accentYellow;
    control.hoverColor = kAccentPeachHovered;
    control.dragSpeed = 0.06f;
}

// Shared by the gain and tilt sliders, which both call it first and then set their own geometry.
void ZarnGUI::styleSliderBase(UIRawSlider& slider)
{
    slider.trackColor = greyColor(29, 255);
    slider.fillColor = accentPeach;
    slider.fillColorDragged = accentYellow;
    slider.fillColorHovered = kAccentPeachHovered;
    slider.fillColorDisabled = greyColor(60, 255);
    slider.handleColorDisabled = greyColor(150, 255); // the value stays readable while greyed
    slider.ghostColor = withAlpha(accentPeach, 64);
    slider.jumpRadius = 1.0f;
}

void ZarnGUI::styleGainSlider(UIRawSlider& slider)
{
    styleSliderBase(slider);
    slider.handleRadiusHot = 0.36363637f;
    slider.handleStyle = 1;
    // A fill origin of 0 fills from the track's end, while the tilt sliders use 0.5 to fill
    // outward from the centre.
    slider.fillOrigin = 0.0f;
    slider.dragSensitivity = 0.5f;
    slider.trackThickness = 0.0675f;
    slider.handleRadiusIdle = 0.32f;
    slider.handleAspect = 1.7f;
    slider.handleBandFraction = 0.5f;
    // Peach at half strength is {124, 102, 90}; yellow at half strength, set next, is {121, 126,
    // 65}.
    slider.handleBandColor = scaleColor(accentPeach, 0.5f, 255);
    slider.handleBandColorDragged = scaleColor(accentYellow, 0.5f, 255);
}

void ZarnGUI::styleTiltSlider(UIRawSlider& slider)
{
    styleSliderBase(slider);
    slider.handleRadiusHot = 0.23f;
    slider.vertical = false;
    slider.fillOrigin = 0.5f;
    slider.dragSensitivity = 0.45f;
    slider.trackThickness = 0.025f;
    slider.handleRadiusIdle = 0.2f;
}

void ZarnGUI::styleSelector(UIZarnSelector& selector)
{
    selector.normalColor = greyColor(65, 255);
    selector.selectedColor = accentPeach;
    selector.hoverColor = accentYellow;
}

void ZarnGUI::styleListenControl(UIListenControl& listen)
{
    listen.onColor = accentMint;
    listen.offColor = greyColor(85, 255);
    listen.dragColor = accentYellow;
    listen.hoverColor = kAccentPeachHovered;
    listen.blinkPeriod = 0.8f;
}

// The strips are one pixel wide and shine only through the compositor's blurred emission: at a
// quarter of the accent or less with emission 100 to 110, a lit strip differs from an unlit one
// by a step or two on the dark frame. Lit strips use the accent at half strength with full
// emission (the lower lines a little dimmer than the upper ones); unlit strips are unchanged.
void ZarnGUI::styleNeonEdge(UINeon& neon)
{
    neon.stripMaterial = {0, 128, 128, 255};
    // Lit edge strips use peach at half strength, {124, 102, 90}, opaque.
    neon.onDiffuse = scaleColor(accentPeach, 0.5f, 255);
    // Unlit edge strips use peach at a quarter, {62, 51, 45}, with zero alpha.
    neon.offDiffuse = scaleColor(accentPeach, 0.25f, 0);
}

void ZarnGUI::styleNeonUpperLine(UINeon& neon)
{
    neon.stripMaterial = {0, 128, 128, 255};
    // Lit upper lines use mint at half strength, {84, 128, 118}.
    neon.onDiffuse = scaleColor(accentMint, 0.5f, 255);
    // The float factor 1 - 0.84 gives about 0.16, so mint becomes {27, 41, 38} with zero alpha;
    // the lower lines share this off colour.
    neon.offDiffuse = scaleColor(accentMint, 1.0f - 0.84f, 0);
}

void ZarnGUI::styleNeonLowerLine(UINeon& neon)
{
    neon.stripMaterial = {0, 128, 128, 255};
    // Mint at 0.4 gives {67, 102, 94}, slightly dimmer than the upper lines' {84, 128, 118}.
    neon.onDiffuse = scaleColor(accentMint, 0.4f, 255);
    neon.offDiffuse = scaleColor(accentMint, 1.0f - 0.84f, 0);
}

void ZarnGUI::styleGainMap(UIGainMap& map)
{
    // The float factor 1 - 0.98 (about 0.02) turns mint into a near-black {3, 5, 5}, opaque.
    map.gridColor = scaleColor(accentMint, 1.0f - 0.98f, 255);
    map.plotMargin = 13.0f;
    map.gridLineWidth = 0.4f;
    map.curveLineWidth = 2.5f;
    map.curveColor = accentPeach;
    map.handleRadius = 4.5f;
    map.handleColor = accentPeach;
    map.activeHandleColor = accentYellow;
    map.disabledColor = greyColor(90, 255);
    map.hoverFrameColor = accentPeach;
    map.dragFrameColor = accentYellow;
    map.frameInnerHalf = 4.0f;
    map.frameWidth = 1.2f;
    map.dragSpeed = 0.6f;
    // The area under the curve at alphas 30 and 18 adds two or three levels to the dark glass,
    // which the grading takes back: four times as much (the same falloff) reads as a tint.
    map.fillColorNear = scaleColor(accentMint, 0.3f, 120);
    // Mint at 0.3 is {50, 77, 71}; the near and far fills differ only in alpha (120 versus 72).
    map.fillColorFar = scaleColor(accentMint, 0.3f, 72);
    map.disabledOverlayColor = withAlpha(accentPeach, 4);
    map.zeroLineFactor = 2.5f;
    map.trailSmoothing = 0.001f;
    const ColorRGBA8 trail = scaleColor(accentMint, 0.9f, 255);
    // Only the red, green and blue of the scaled mint are kept; the trail's alpha comes from
    // trailAlphaFull and trailAlphaBase.
    map.trailColor = {trail.r, trail.g, trail.b};
    map.trailAlphaFull = 60;
    map.trailAlphaBase = 83;
    map.trailStepSeconds = 0.0016f;
    map.trailHeadWidth = 0.35f;
    map.trailTailWidth = 0.0f;
    map.trailDelaySteps = 180;
}

void ZarnGUI::styleEQControl(UIEQControl& eq)
{
    // A factor of zero gives opaque black {0, 0, 0, 255} whatever the accent is.
    eq.gridMajorColor = scaleColor(accentMint, 0.0f, 255);
    // The float factor 1 - 0.9 (about 0.1) turns mint into {17, 26, 24}.
    eq.gridMinorColor = scaleColor(accentMint, 1.0f - 0.9f, 255);
    eq.plotMargin = 13.0f;
    eq.lineThickness = 0.22f;
    eq.curveStrokeWidth = 1.5f;
    eq.bandFillAlpha = {45, 20, 1};
    eq.curveColor = accentPeach;
    eq.handleRadius = 4.5f;
    eq.bandActiveColor = accentPeach;
    eq.bandInactiveColor = greyColor(100, 255);
    eq.bandDisabledColor = greyColor(60, 255);
    eq.bandSelectedColor = accentPeach;
    eq.bandEditColor = accentYellow;
    eq.rubberBandColor = withAlpha(accentYellow, 16);
    eq.candidateRingColor = greyColor(110, 255);
    eq.ringInnerHalf = 4.0f;
    eq.ringWidth = 1.2f;
    eq.dragSpeed = 0.6f;
    eq.hoverOverlayColor = withAlpha(accentPeach, 4);
    eq.guideColor = greyColor(250, 255);
    eq.guideEditColor = accentYellow;
    eq.labelBackColor = {20, 31, 28, 220};
    eq.guideThickness = 0.5f;
    eq.guideAlpha = 60;
    eq.labelFontSize = 12.0f;
    eq.labelInset = 6.0f;
    eq.tooltipDelay = 0.66f;
    eq.spectrumBarWidth = 0.5f;
    eq.spectrumColor = withAlpha(accentMint, 130);
    eq.disabledColor = {110, 110, 110, 130};
    eq.spectrumOffsetDb = 45.0f;
    eq.spectrumSmoothing = 0.35f;
    eq.spectrumInterval = 0.02f;
    eq.gainCurveColor = withAlpha(accentPeach, 130);
    eq.gainCurveSmoothing = 0.003f;
}

} // namespace zarn
