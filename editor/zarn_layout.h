#pragma once
// The editor's layout: one design of 800 x 550 units, scaled to the window by one factor.
//
// This module is the single source of truth for where things sit. The editor places its widgets
// with widgetRect; the artwork generator (tools/art/) draws its section plates, display windows,
// captions and scale ticks from the same tables, so the art and the widgets never drift apart.
//
// Scaling (widgetRect):
//   c = float(editor width) / 800; a design rectangle (x1, y1, x2, y2) becomes
//   (R(x1), R(y1), R(x2), R(y2)) with R(v) = roundf(v * c) in single precision (halves away from
//   zero). Exceptions: listenControl scales by c / 1.5; windowResizer is the editor's last 26 x 26
//   pixels, unscaled; overlayLayer and colorCorrection cover the whole editor.
//
// Threads: everything here is constant data and pure functions [any thread].
#include "graphics/image.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zarn {

inline constexpr int32_t kDesignWidth = 800;
inline constexpr int32_t kDesignHeight = 550;

// The discrete editor sizes, as scales of the design (the tenth is 1.825, not 1.875).
inline constexpr std::array<float, 11> kEditorScales = {0.75f, 0.875f, 1.0f,  1.125f, 1.25f, 1.375f,
                                                        1.5f,  1.625f, 1.75f, 1.825f, 2.0f};

// Every positioned element of the editor, in the order the layout applies them.
enum class EditorWidget : int32_t {
    logo,
    globalHint,
    windowResizer,
    expandEnableSwitch,
    compEnableSwitch,
    vintageSwitch,
    sidechainEqEnableSwitch,
    outputEqEnableSwitch,
    expRelativeSwitch,
    stereoLinkKnob,
    attackHighKnob,
    attackLowKnob,
    compReleaseKnob,
    compLinkBandsKnob,
    expAttackKnob,
    expReleaseKnob,
    expLinkBandsKnob,
    evenKnob,
    stageKnob,
    rateMinKnob,
    rateMaxKnob,
    compWidthControl,
    expWidthControl,
    inputGainSlider,
    dryGainSlider,
    wetGainSlider,
    outputTiltSlider,
    sidechainTiltSlider,
    selectivitySelector,
    gainMap,
    sidechainEq,
    outputEq,
    listenControl,
    neonCompEdge,
    neonExpandEdge,
    neonSidechainEdge,
    neonOutputEdge,
    neonVintageEdge,
    neonGainMapTop,
    neonGainMapBottom,
    neonSidechainTop,
    neonSidechainBottom,
    neonOutputTop,
    neonOutputBottom,
    neonHintTop,
    neonHintBottom,
    overlayLayer,
    colorCorrection,
};
inline constexpr int32_t kEditorWidgetCount = int32_t(EditorWidget::colorCorrection) + 1;

// Half-open rectangle in design units; fractional edges are allowed (the neon edge strips).
struct DesignRect {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

enum class PlacementRule : int32_t {
    scaled,        // the design rectangle times c
    scaledByTwoThirds, // the design rectangle times c / 1.5 (listenControl)
    resizerCorner, // (w - 26, h - 26, w, h), unscaled
    wholeEditor,   // (0, 0, w, h)
};

struct WidgetPlacement {
    EditorWidget widget;
    std::string_view name; // the editor's field name
    DesignRect design;     // unused by the resizer and whole-editor rules
    PlacementRule rule;
};

// All placements, indexed by EditorWidget.
std::span<const WidgetPlacement, kEditorWidgetCount> editorLayout();
const WidgetPlacement& placementOf(EditorWidget widget);

// The scale factor c for an editor width in pixels.
float layoutScale(int32_t editorWidth);
// (R(x1), R(y1), R(x2), R(y2)) for the factor c.
norix::IntRect scaleDesignRect(const DesignRect& design, float c);
// Where the widget sits in an editor of width x height pixels.
norix::IntRect widgetRect(EditorWidget widget, int32_t editorWidth, int32_t editorHeight);

// The status line's text follows the scale: size 14 c and letter spacing 0.2 c, each product
// computed in double precision and stored as float.
struct HintTextStyle {
    float textSize = 0;
    float letterSpacing = 0;
};
HintTextStyle globalHintTextStyle(float c);

// The panel's sections as the artwork draws them: each is a raised plate (a union of up to two
// rectangles), optionally holding one recessed display window. Plates and windows never cover
// another section's widgets; they are background art only and take no input.
enum class PanelSection : int32_t {
    detector,    // selectivity and stereo link
    vintage,
    compressor,
    expander,
    gainMap,
    sidechainEq, // with the listen control
    gainStage,   // input, dry and wet faders
    outputEq,
    hintLine,    // logo, status line, window resizer
};
inline constexpr int32_t kPanelSectionCount = int32_t(PanelSection::hintLine) + 1;

struct SectionPlate {
    PanelSection section;
    std::string_view name;
    std::array<DesignRect, 2> plate; // a second rectangle with zero area is absent
    DesignRect window;               // zero area: no display window
};

std::span<const SectionPlate, kPanelSectionCount> panelSections();
const SectionPlate& sectionOf(PanelSection section);

} // namespace zarn
