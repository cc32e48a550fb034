/*
 * Holds the editor's placement table, one design rectangle and rule per widget, and the table of
 * background section plates, both in design units and kept in enum order. A compile-time check
 * ensures each table's row i belongs to enum value i, so the accessors can index by enum value
 * alone. widgetRect looks up a widget's row and derives c from the editor width only. It then
 * applies that row's rule: it scales the design rectangle with per-coordinate rounding, or it
 * builds the rectangle straight from the pixel size. The section table is only returned as data;
 * nothing here converts it.
 */
#include "editor/zarn_layout.h"

#include <cmath>

namespace zarn {
namespace {

using W = EditorWidget;
using P = PlacementRule;

constexpr std::array<WidgetPlacement, kEditorWidgetCount> kLayout = {{
    {W::logo, "logo", {27, 500, 66, 534}, P::scaled},
    {W::globalHint, "globalHint", {255, 492, 551, 552}, P::scaled}, // the width of the dark window it sits in
    {W::windowResizer, "windowResizer", {}, P::resizerCorner},
    {W::expandEnableSwitch, "expandEnableSwitch", {750, 124, 773, 135}, P::scaled},
    {W::compEnableSwitch, "compEnableSwitch", {27, 124, 50, 135}, P::scaled},
    {W::vintageSwitch, "vintageSwitch", {750, 12, 773, 23}, P::scaled},
    {W::sidechainEqEnableSwitch, "sidechainEqEnableSwitch", {27, 281, 50, 292}, P::scaled},
    {W::outputEqEnableSwitch, "outputEqEnableSwitch", {750, 281, 773, 292}, P::scaled},
    {W::expRelativeSwitch, "expRelativeSwitch", {682, 217, 701, 236}, P::scaled},
    {W::stereoLinkKnob, "stereoLinkKnob", {200, 49, 236, 85}, P::scaled},
    {W::attackHighKnob, "attackHighKnob", {44, 150, 84, 190}, P::scaled},
    {W::attackLowKnob, "attackLowKnob", {88, 205, 128, 245}, P::scaled},
    {W::compReleaseKnob, "compReleaseKnob", {132, 150, 172, 190}, P::scaled},
    {W::compLinkBandsKnob, "compLinkBandsKnob", {198, 205, 238, 245}, P::scaled},
    {W::expAttackKnob, "expAttackKnob", {716, 150, 756, 190}, P::scaled},
    {W::expReleaseKnob, "expReleaseKnob", {628, 150, 668, 190}, P::scaled},
    {W::expLinkBandsKnob, "expLinkBandsKnob", {562, 205, 602, 245}, P::scaled},
    {W::evenKnob, "evenKnob", {564, 49, 600, 85}, P::scaled},
    {W::stageKnob, "stageKnob", {620, 49, 656, 85}, P::scaled},
    {W::rateMinKnob, "rateMinKnob", {676, 49, 712, 85}, P::scaled},
    {W::rateMaxKnob, "rateMaxKnob", {732, 49, 768, 85}, P::scaled},
    {W::compWidthControl, "compWidthControl", {202, 140, 234, 152}, P::scaled},
    {W::expWidthControl, "expWidthControl", {566, 140, 598, 152}, P::scaled},
    {W::inputGainSlider, "inputGainSlider", {362, 311, 382, 456}, P::scaled},
    {W::dryGainSlider, "dryGainSlider", {390, 311, 410, 456}, P::scaled},
    {W::wetGainSlider, "wetGainSlider", {418, 311, 438, 456}, P::scaled},
    {W::outputTiltSlider, "outputTiltSlider", {484, 458, 766, 478}, P::scaled},
    {W::sidechainTiltSlider, "sidechainTiltSlider", {34, 458, 316, 478}, P::scaled},
    {W::selectivitySelector, "selectivitySelector", {24, 33, 184, 96}, P::scaled},
    {W::gainMap, "gainMap", {272, 12, 528, 268}, P::scaled},
    {W::sidechainEq, "sidechainEq", {0, 306, 325, 456}, P::scaled},
    {W::outputEq, "outputEq", {475, 306, 800, 456}, P::scaled},
    {W::listenControl, "listenControl", {261, 418, 285, 441}, P::scaledByTwoThirds},
    {W::neonCompEdge, "neonCompEdge", {0, 114, 0.5f, 268}, P::scaled},
    {W::neonExpandEdge, "neonExpandEdge", {799.5f, 114, 800.1f, 268}, P::scaled},
    {W::neonSidechainEdge, "neonSidechainEdge", {0, 269, 0.5f, 484}, P::scaled},
    {W::neonOutputEdge, "neonOutputEdge", {799.4f, 269, 800, 484}, P::scaled},
    {W::neonVintageEdge, "neonVintageEdge", {799.4f, 0, 800, 113}, P::scaled},
    {W::neonGainMapTop, "neonGainMapTop", {284, 11, 523, 12}, P::scaled},
    {W::neonGainMapBottom, "neonGainMapBottom", {276, 266, 524, 267}, P::scaled},
    {W::neonSidechainTop, "neonSidechainTop", {29, 306, 321, 307}, P::scaled},
    {W::neonSidechainBottom, "neonSidechainBottom", {32, 457, 318, 458}, P::scaled},
    {W::neonOutputTop, "neonOutputTop", {479, 306, 771, 307}, P::scaled},
    {W::neonOutputBottom, "neonOutputBottom", {482, 457, 768, 458}, P::scaled},
    {W::neonHintTop, "neonHintTop", {251, 499, 555, 500}, P::scaled},
    {W::neonHintBottom, "neonHintBottom", {251, 536, 555, 537}, P::scaled},
    {W::overlayLayer, "overlayLayer", {}, P::wholeEditor},
    {W::colorCorrection, "colorCorrection", {}, P::wholeEditor},
}};

// Both tables are indexed by their enumeration: row i must be the row of value i.
template <typename Row, size_t N, typename Key>
constexpr bool rowsFollowTheirKeys(const std::array<Row, N>& rows, Key Row::*key)
{
    // Compares each row's key, cast to size_t, with its position and stops at the first mismatch,
    // so a swapped or missing row yields false; the loop runs inside the constant evaluation of
    // the static_asserts below.
    for (size_t i = 0; i < N; ++i)
        if (size_t(rows[i].*key) != i)
            return false;
    return true;
}
// Inserting or reordering an EditorWidget value without moving its row here stops the build,
// instead of letting placementOf return another widget's rectangle.
static_assert(rowsFollowTheirKeys(kLayout, &WidgetPlacement::widget), "the layout table must follow EditorWidget's order");

using S = PanelSection;

// The columns leave 4-unit seams; the gain map's plate reaches down between the two equaliser
// plates, which step around its lower corners.
constexpr std::array<SectionPlate, kPanelSectionCount> kSections = {{
    {S::detector, "detector", {{{0, 0, 252, 111}, {}}}, {}},
    {S::vintage, "vintage", {{{548, 0, 800, 111}, {}}}, {}},
    {S::compressor, "compressor", {{{0, 115, 252, 267}, {}}}, {}},
    {S::expander, "expander", {{{548, 115, 800, 267}, {}}}, {}},
    {S::gainMap, "gainMap", {{{256, 0, 544, 282}, {}}}, {271, 10, 529, 269}},
    {S::sidechainEq, "sidechainEq", {{{0, 271, 252, 492}, {0, 286, 340, 492}}}, {28, 306, 322, 458}},
    {S::gainStage, "gainStage", {{{344, 286, 456, 492}, {}}}, {}},
    {S::outputEq, "outputEq", {{{548, 271, 800, 492}, {460, 286, 800, 492}}}, {478, 306, 772, 458}},
    {S::hintLine, "hintLine", {{{0, 496, 800, 550}, {}}}, {251, 499, 555, 537}},
}};

// Same guard for sectionOf: the plates must list PanelSection's values in order.
static_assert(rowsFollowTheirKeys(kSections, &SectionPlate::section), "the section table must follow PanelSection's order");

// roundf rounds halves away from zero: 66 at c = 1.25 gives 82.5 and becomes 83, not 82.
int32_t roundScaled(float v, float c)
{
    return int32_t(std::roundf(v * c));
}

} // namespace

std::span<const WidgetPlacement, kEditorWidgetCount> editorLayout()
{
    // The span's static extent equals kEditorWidgetCount, so callers can iterate every widget
    // without a separate count.
    return kLayout;
}

const WidgetPlacement& placementOf(EditorWidget widget)
{
    // Indexes straight by the enum value; the static_assert above is what makes row i the row of
    // widget i.
    return kLayout[size_t(widget)];
}

float layoutScale(int32_t editorWidth)
{
    // Only the width sets the scale: 600 px gives 0.75, 1000 px gives 1.25; the height is ignored,
    // so the window is expected to keep the design's 800 : 550 ratio.
    return float(editorWidth) / float(kDesignWidth);
}

norix::IntRect scaleDesignRect(const DesignRect& design, float c)
{
    // Each edge is rounded on its own rather than origin plus size, so neighbouring rectangles
    // that share a design edge also share the pixel edge.
    return {roundScaled(design.x1, c), roundScaled(design.y1, c), roundScaled(design.x2, c),
            roundScaled(design.y2, c)};
}

norix::IntRect widgetRect(EditorWidget widget, int32_t editorWidth, int32_t editorHeight)
{
    const WidgetPlacement& placement = placementOf(widget);
    const float c = layoutScale(editorWidth);
    // At editor width 1000 (c = 1.25) the logo's {27, 500, 66, 534} becomes {34, 625, 83, 668}.
    switch (placement.rule) {
    case PlacementRule::scaled:
        return scaleDesignRect(placement.design, c);
    case PlacementRule::scaledByTwoThirds:
        // At width 1200 (c = 1.5) the listen control keeps its design rectangle {261, 418, 285,
        // 441}; at width 800 it shrinks to {174, 279, 190, 294}.
        return scaleDesignRect(placement.design, c / 1.5f);
    case PlacementRule::resizerCorner:
        // Fixed 26-pixel corner at every size: a 1000 x 688 editor puts it at {974, 662, 1000,
        // 688}.
        return {editorWidth - 26, editorHeight - 26, editorWidth, editorHeight};
    case PlacementRule::wholeEditor:
        return {0, 0, editorWidth, editorHeight};
    }
    // Reached only for a rule value outside the four enumerators; yields an empty rectangle.
    return {};
}

HintTextStyle globalHintTextStyle(float c)
{
    // At c = 1.25 this gives text size 17.5 and letter spacing 0.25.
    return {float(14.0 * double(c)), float(double(c) * 0.2)};
}

std::span<const SectionPlate, kPanelSectionCount> panelSections()
{
    return kSections;
}

const SectionPlate& sectionOf(PanelSection section)
{
    // Indexes by enum value like placementOf, relying on the section table's static_assert.
    return kSections[size_t(section)];
}

} // namespace zarn
