#include "tools/art/overlay.h"

#include "editor/zarn_layout.h"
#include "engine/parameter_list.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

using norix::ColorRGBA8;

namespace zarn::art {
namespace {

// The editor grades its finished picture (cooler, darker shadows); these inks are chosen so that
// they come out as warm light greys and a soft peach after that grade. Every caption and scale
// reads at the design size: scale figures about 6 pixels tall in a near-white that stands well
// clear of the grey plates and the black display windows.
constexpr ColorRGBA8 kNeutral = {205, 188, 191, 0};
constexpr ColorRGBA8 kTitle = {236, 190, 178, 255};
constexpr ColorRGBA8 kCaption = {226, 212, 214, 255};
constexpr ColorRGBA8 kScale = {214, 206, 206, 255};
constexpr ColorRGBA8 kTick = {172, 168, 162, 235};

constexpr float kTitleSize = 8.5f;
constexpr float kTitleSpacing = 1.2f;
constexpr float kCaptionSize = 9.0f;
constexpr float kScaleSize = 8.0f;
constexpr float kTightSpacing = -0.4f;

using W = EditorWidget;

DesignRect design(W widget)
{
    return placementOf(widget).design;
}

float centreX(W widget)
{
    const DesignRect r = design(widget);
    return (r.x1 + r.x2) * 0.5f;
}

std::string_view parameterName(int index)
{
    return parameterTable()[size_t(index)].name;
}

// A section title beside its enable switch: after it on the left half, before it on the right.
void title(InkLayer& ink, norix::Font& font, std::string_view text, W enableSwitch)
{
    const DesignRect s = design(enableSwitch);
    const float baseline = std::floor((s.y1 + s.y2) * 0.5f) + 3.0f;
    if (s.x1 < kDesignWidth / 2)
        ink.text(font, text, s.x2 + 7, baseline, kTitleSize, kTitleSpacing, Align::left, kTitle);
    else
        ink.text(font, text, s.x1 - 7, baseline, kTitleSize, kTitleSpacing, Align::right, kTitle);
}

// The parameter's name centred under a control.
void captionBelow(InkLayer& ink, norix::Font& font, W widget, int parameter, float gap = 10.0f)
{
    ink.text(font, parameterName(parameter), centreX(widget), design(widget).y2 + gap, kCaptionSize, 0, Align::centre,
             kCaption);
}

// Two dots where a knob's travel starts and ends (2.25 radians either side of straight up), just
// outside the knob's square.
void travelEnds(InkLayer& ink, W knob)
{
    const DesignRect r = design(knob);
    const float half = (r.x2 - r.x1) * 0.5f, radius = half + 7.0f, angle = 2.25f;
    const float cx = (r.x1 + r.x2) * 0.5f, cy = (r.y1 + r.y2) * 0.5f;
    for (float side : {-1.0f, 1.0f})
        ink.disc("knob travel end", cx + side * radius * std::sin(angle), cy - radius * std::cos(angle), 0.9f, kTick);
}

void knobCaptions(InkLayer& ink, norix::Font& font)
{
    namespace p = param;
    const std::array<std::pair<W, int>, 12> knobs = {{
        {W::stereoLinkKnob, p::StereoLink},   {W::attackHighKnob, p::AttackHi},   {W::attackLowKnob, p::AttackLo},
        {W::compReleaseKnob, p::CompRelease}, {W::compLinkBandsKnob, p::CompLinkBands},
        {W::expAttackKnob, p::ExpAttack},     {W::expReleaseKnob, p::ExpRelease}, {W::expLinkBandsKnob, p::ExpLinkBands},
        {W::evenKnob, p::Even},               {W::stageKnob, p::Stage},           {W::rateMinKnob, p::RateMin},
        {W::rateMaxKnob, p::RateMax},
    }};
    for (const auto& [widget, parameter] : knobs) {
        captionBelow(ink, font, widget, parameter);
        travelEnds(ink, widget);
    }
    captionBelow(ink, font, W::compWidthControl, p::CompSidechainWidth, 11);
    captionBelow(ink, font, W::expWidthControl, p::ExpSidechainWidth, 11);
    captionBelow(ink, font, W::expRelativeSwitch, p::ExpRelative, 10);
}

void sectionTitles(InkLayer& ink, norix::Font& font)
{
    title(ink, font, "COMPRESSOR", W::compEnableSwitch);
    title(ink, font, "EXPANDER", W::expandEnableSwitch);
    title(ink, font, "VINTAGE", W::vintageSwitch);
    title(ink, font, "SIDECHAIN EQ", W::sidechainEqEnableSwitch);
    title(ink, font, "OUTPUT EQ", W::outputEqEnableSwitch);
}

// Selectivity: its name above the selector and one tick under each of the six settings.
void selectivityScale(InkLayer& ink, norix::Font& font)
{
    const DesignRect r = design(W::selectivitySelector);
    ink.text(font, parameterName(param::Selectivity), r.x1 + 2, r.y1 - 7, kCaptionSize, 0, Align::left, kCaption);
    const float segment = (r.x2 - r.x1) / 6.0f;
    for (int j = 0; j < 6; ++j) {
        const float x = r.x1 + (float(j) + 0.5f) * segment;
        ink.rect("selectivity tick", x - 0.5f, r.y2 + 3, x + 0.5f, r.y2 + 6, kTick);
    }
}

// The gain map plots -50..0 dB on both axes, inset by its 13-unit margin.
void gainMapAxes(InkLayer& ink, norix::Font& font)
{
    const DesignRect r = design(W::gainMap);
    const float margin = 13.0f, span = (r.x2 - r.x1) - 2 * margin;
    for (int v = -50; v <= 0; v += 10) {
        const float t = float(v + 50) / 50.0f;
        const std::string label = std::to_string(v);
        const float x = r.x1 + margin + t * span, y = r.y2 - margin - t * span;
        ink.text(font, label, x, r.y2 + 9, kScaleSize, 0, Align::centre, kScale);
        ink.text(font, label, r.x1 - 3, y + 2.5f, kScaleSize, 0, Align::right, kScale);
        ink.text(font, label, r.x2 + 3, y + 2.5f, kScaleSize, 0, Align::left, kScale);
    }
    // Units: heading both level scales, and closing the input scale.
    ink.text(font, "dB", r.x1 - 3, r.y1 + 5, kScaleSize, 0, Align::right, kScale);
    ink.text(font, "dB", r.x2 + 3, r.y1 + 5, kScaleSize, 0, Align::left, kScale);
    ink.text(font, "dB", r.x2 + 3, r.y2 + 9, kScaleSize, 0, Align::left, kScale);
}

// Frequency labels over an equaliser's window and its dB scale in the gap beside it.
void eqScales(InkLayer& ink, norix::Font& font, W eq, float gainRange, bool sidechain)
{
    const DesignRect r = design(eq);
    const float margin = 13.0f, gutter = 25.0f;
    const float plotLeft = r.x1 + (sidechain ? gutter + margin : margin);
    const float plotWidth = (r.x2 - r.x1) - (gutter + 2 * margin);
    const std::array<std::pair<float, const char*>, 10> frequencies = {{
        {20, "20"}, {50, "50"}, {100, "100"}, {200, "200"}, {500, "500"},
        {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"},
    }};
    for (const auto& [hz, label] : frequencies) {
        const float x = plotLeft + std::log(hz / 8.5f) / 7.858731568844182f * plotWidth;
        ink.text(font, label, x, r.y1 - 4, kScaleSize, 0, Align::centre, kScale);
    }
    ink.text(font, "Hz", plotLeft + std::log(20 / 8.5f) / 7.858731568844182f * plotWidth - 14, r.y1 - 4, kScaleSize,
             0, Align::right, kScale);
    const float top = r.y1 + margin, height = (r.y2 - r.y1) - 2 * margin;
    for (int g = -36; g <= 36; g += 12) {
        if (float(std::abs(g)) > gainRange)
            continue;
        const float y = top + (gainRange - float(g)) / (2 * gainRange) * height;
        char label[16]; // room for any int, as the compiler checks
        std::snprintf(label, sizeof label, "%s%d", g > 0 ? "+" : "", g);
        // The gap beside the window is narrow: the figures fill it to the plate's edge, tightly set.
        if (sidechain)
            ink.text(font, label, r.x2 + 15, y + 3, kScaleSize, kTightSpacing, Align::right, kScale);
        else
            ink.text(font, label, r.x1 - 15, y + 3, kScaleSize, kTightSpacing, Align::left, kScale);
    }
    if (sidechain)
        ink.text(font, "dB", r.x2 + 15, top - 6, kScaleSize, kTightSpacing, Align::right, kScale);
    else
        ink.text(font, "dB", r.x1 - 15, top - 6, kScaleSize, kTightSpacing, Align::left, kScale);
}

// A horizontal tilt slider: its name in the middle and its range at both ends, under the track.
void tiltScale(InkLayer& ink, norix::Font& font, W slider, int parameter)
{
    const DesignRect r = design(slider);
    const float limit = float(parameterTable()[size_t(parameter)].maximum);
    const std::string value = std::to_string(int(limit)) + " dB";
    const float baseline = r.y2 + 9, inset = 0.23f * (r.y2 - r.y1);
    ink.text(font, "-" + value, r.x1 + inset, baseline, kScaleSize, 0, Align::left, kScale);
    ink.text(font, "+" + value, r.x2 - inset, baseline, kScaleSize, 0, Align::right, kScale);
    ink.text(font, parameterName(parameter), (r.x1 + r.x2) * 0.5f, baseline, kCaptionSize, 0, Align::centre, kCaption);
}

// The three faders share one dB scale: gain parameters place dB at (10^((dB - 18) / 60)) of the
// travel, which runs between insets of 0.3636 x 1.7 of the fader's width from either end.
void faderScale(InkLayer& ink, norix::Font& font)
{
    const DesignRect input = design(W::inputGainSlider), dry = design(W::dryGainSlider), wet = design(W::wetGainSlider);
    const float inset = 0.36363637f * 1.7f * (input.x2 - input.x1);
    const float bottom = input.y2 - inset, travel = (input.y2 - input.y1) - 2 * inset;
    // Every mark gets a tick; labels only where they have room.
    const std::array<std::pair<float, const char*>, 9> marks = {{
        {18, "18"}, {12, "12"}, {6, "6"}, {0, "0"}, {-6, ""}, {-12, "-12"}, {-24, "-24"}, {-48, ""},
        {-1000, "-\xE2\x88\x9E"},
    }};
    for (const auto& [db, label] : marks) {
        const float normalized = db < -500 ? 0.0f : std::pow(10.0f, (db - 18.0f) / 60.0f);
        const float y = bottom - normalized * travel;
        if (*label) {
            ink.text(font, label, input.x1 - 4, y + 2.5f, kScaleSize, 0, Align::right, kScale);
            ink.text(font, label, wet.x2 + 4, y + 2.5f, kScaleSize, 0, Align::left, kScale);
        }
        const float gaps[2] = {(input.x2 + dry.x1) * 0.5f, (dry.x2 + wet.x1) * 0.5f};
        for (float gx : gaps)
            ink.rect("fader tick", gx - 1.5f, y - 0.4f, gx + 1.5f, y + 0.4f, kTick);
    }
    const float headline = bottom - travel - 8;
    ink.text(font, "dB", input.x1 - 4, headline, kScaleSize, 0, Align::right, kScale);
    ink.text(font, "dB", wet.x2 + 4, headline, kScaleSize, 0, Align::left, kScale);
    const float baseline = input.y2 + 11;
    ink.text(font, "Input", centreX(W::inputGainSlider), baseline, kCaptionSize, 0, Align::centre, kCaption);
    ink.text(font, "Dry", centreX(W::dryGainSlider), baseline, kCaptionSize, 0, Align::centre, kCaption);
    ink.text(font, "Wet", centreX(W::wetGainSlider), baseline, kCaptionSize, 0, Align::centre, kCaption);
    ink.text(font, "GAIN", (input.x1 + wet.x2) * 0.5f, input.y1 - 9, kTitleSize, kTitleSpacing, Align::centre, kTitle);
}

void listenCaption(InkLayer& ink, norix::Font& font)
{
    const norix::IntRect r = widgetRect(W::listenControl, kDesignWidth, kDesignHeight);
    ink.text(font, parameterName(param::Listen), float(r.maxX) + 5, float(r.minY + r.maxY) * 0.5f + 3, kCaptionSize,
             0, Align::left, kCaption);
}

void nameplate(InkLayer& ink, norix::Font& font)
{
    const DesignRect logo = design(W::logo);
    // The logo carries the name; beside it what the unit is, and the maker on the far side.
    const float baseline = std::floor((logo.y1 + logo.y2) * 0.5f) + 3.0f;
    ink.text(font, "SPECTRAL DYNAMICS", logo.x2 + 12, baseline, kTitleSize, 1.6f, Align::left, kTitle);
    ink.text(font, "PELMAR", 760, baseline, kTitleSize, 2.0f, Align::right, kScale);
}

} // namespace

InkLayer renderOverlay(norix::Font& font)
{
    InkLayer ink(kDesignWidth, kDesignHeight, kNeutral);
    sectionTitles(ink, font);
    knobCaptions(ink, font);
    selectivityScale(ink, font);
    gainMapAxes(ink, font);
    eqScales(ink, font, W::sidechainEq, 36, true);
    eqScales(ink, font, W::outputEq, 24, false);
    tiltScale(ink, font, W::sidechainTiltSlider, param::SidechainTilt);
    tiltScale(ink, font, W::outputTiltSlider, param::OutputTilt);
    faderScale(ink, font);
    listenCaption(ink, font);
    nameplate(ink, font);
    return ink;
}

} // namespace zarn::art
