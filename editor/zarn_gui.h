#pragma once
// ZarnGUI: the plug-in's editor. One per plug-in instance, made by ZarnClient::createEditor the
// first time a host asks for a view and destroyed by the client's destructor.
//
// The constructor builds the whole tree in one pass: the background root with the editor's size
// rules (800 x 550 at eleven scales), the lights, the font, the widgets in inventory order (the
// order of EditorWidget in editor/zarn_layout.h; the children's order is the drawing and
// hit-testing order among equal z-orders), the overlay artwork and the final colour correction
// above everything, then the theme (editor/zarn_theme.h) and the feedback FIFO. No widget is
// placed until the first window opens (relayout).
//
// Feedback: the audio thread hands over a FeedbackRecord about every 25 ms (receiveFeedback: one
// try-locked copy into a FIFO of 16; a busy FIFO drops the record, nothing ever waits). Every
// timer tick takes at most one record out (stepAnimation) and turns it into the EQ controls' and
// the gain map's display arrays.
//
// Destruction: the widgets go first (each stopped listening to its parameters first), while the font,
// the overlay image and the FIFO that they borrow still exist.
//
// Threads: construction, destruction, relayout, stepAnimation and the IGraphics calls [UI thread];
// receiveFeedback [audio thread, lock-free], only while the audio side holds the client's
// editor-access flag.
#include "core/frame_fifo.h"
#include "editor/eq_control.h"
#include "editor/gain_map.h"
#include "editor/ui_listen_control.h"
#include "editor/ui_mirror_cond_knob.h"
#include "editor/ui_mirror_slider.h"
#include "editor/ui_neon.h"
#include "editor/ui_raw_slider.h"
#include "editor/ui_width_control.h"
#include "editor/ui_zarn_selector.h"
#include "editor/zarn_layout.h"
#include "engine/feedback_record.h"
#include "graphics/font.h"
#include "gui/color_correction.h"
#include "gui/pbr_background.h"
#include "gui/raw_layer.h"
#include "gui/ui_cond_knob.h"
#include "gui/ui_cond_switch.h"
#include "gui/ui_global_hint.h"
#include "gui/ui_knob.h"
#include "gui/ui_logo.h"
#include "gui/ui_on_off_switch.h"
#include "gui/ui_window_resizer.h"

#include <array>
#include <cstdint>

namespace zarn {

class ZarnClient;

// The editor's size rules: 800 x 550 at the scales of kEditorScales.
norix::SizeRules zarnSizeRules();

class ZarnGUI final : public norix::PBRBackgroundGUI, public IFeedbackReceiver {
public:
    static constexpr int32_t editorRedrawMargin = 25;
    static constexpr uint32_t fifoCapacity = 16;
    static constexpr float feedbackRate = 40.0f; // records per second the engine sends

    // [UI thread] services choose the window back-end (native windows in the plug-in, the
    // offscreen window in tests). Raises OutOfMemoryError.
    ZarnGUI(ZarnClient& client, const norix::EditorRootServices& services);
    ~ZarnGUI() override;

    // --- Layout [UI thread] ------------------------------------------------------------------------
    // Places every widget for the current editor size; only widgets whose rectangle changed are
    // invalidated and relaid out.
    void relayout() override;

    // --- Feedback ------------------------------------------------------------------------------------
    // [audio thread, lock-free] Numbers the record (every call consumes a number) and offers it to
    // the FIFO; dropped when the UI side holds the FIFO.
    void receiveFeedback(FeedbackRecord* record) override;
    // [UI thread] At most one record per tick into the displays.
    void stepAnimation(double dt, double time) override;

    // --- What the editor holds (tests, the theme) ------------------------------------------------------
    // The element placed for a row of the layout; null for a widget this build does not make.
    norix::UIElement* widget(EditorWidget which) const { return widgets_[size_t(which)]; }
    ZarnClient& client() const { return client_; }
    norix::Font& font() { return font_; }
    const FeedbackRecord& displayedRecord() const { return displayedRecord_; }
    int64_t lastShownSequence() const { return lastShownSequence_; }
    norix::FrameFifo<FeedbackRecord>& feedbackFifo() { return feedbackFifo_; }

    // Theme colours (set by applyTheme).
    norix::ColorRGBA8 accentYellow{}, accentMint{}, accentPeach{};

    // Typed widgets, in the editor's field order; null where the inventory row is not built.
    norix::UIGlobalHint* globalHint = nullptr;
    norix::UIWindowResizer* windowResizer = nullptr;
    norix::UILogo* logo = nullptr;
    norix::UIOnOffSwitch* expandEnableSwitch = nullptr;
    norix::UIOnOffSwitch* compEnableSwitch = nullptr;
    norix::UIOnOffSwitch* vintageSwitch = nullptr;
    norix::UIOnOffSwitch* sidechainEqEnableSwitch = nullptr;
    norix::UIOnOffSwitch* outputEqEnableSwitch = nullptr;
    norix::UICondSwitch* expRelativeSwitch = nullptr;
    norix::UIKnob* stereoLinkKnob = nullptr;
    UIMirrorCondKnob* attackHighKnob = nullptr;
    UIMirrorCondKnob* attackLowKnob = nullptr;
    norix::UICondKnob* compReleaseKnob = nullptr;
    norix::UICondKnob* compLinkBandsKnob = nullptr;
    norix::UICondKnob* expAttackKnob = nullptr;
    norix::UICondKnob* expReleaseKnob = nullptr;
    norix::UICondKnob* expLinkBandsKnob = nullptr;
    norix::UICondKnob* evenKnob = nullptr;
    norix::UICondKnob* stageKnob = nullptr;
    norix::UICondKnob* rateMinKnob = nullptr;
    norix::UICondKnob* rateMaxKnob = nullptr;
    UIWidthControl* compWidthControl = nullptr;
    UIWidthControl* expWidthControl = nullptr;
    UIMirrorSlider* inputGainSlider = nullptr;
    UIRawSlider* dryGainSlider = nullptr;
    UIMirrorSlider* wetGainSlider = nullptr;
    UIRawSlider* outputTiltSlider = nullptr;
    UIRawSlider* sidechainTiltSlider = nullptr;
    UIZarnSelector* selectivitySelector = nullptr;
    UIGainMap* gainMap = nullptr;
    UIEQControl* sidechainEq = nullptr;
    UIEQControl* outputEq = nullptr;
    UIListenControl* listenControl = nullptr;
    // The neon strips in construction order: the five section edges, then the display lines
    // (top and bottom of the gain map, the sidechain EQ, the output EQ and the status line).
    std::array<UINeon*, 13> neons{};
    norix::UIRawLayer* overlayLayer = nullptr;
    norix::UIColorCorrection* colorCorrection = nullptr;

private:
    // Construction steps.
    void lightMaterialLayers();
    void createWidgets();
    void createSwitches();
    void createKnobs();
    void createWidthControls();
    void createSliders();
    void createDisplays();
    void createNeons();
    void createOverlay();
    template <typename Element, typename... Args>
    Element& addWidget(EditorWidget row, Args&&... args);
    template <typename Knob>
    Knob& addCondKnob(EditorWidget row, int32_t parameter, int32_t condition);
    void applyKnobSettings(norix::UIKnob& knob);

    // Theme (editor/zarn_theme.cpp).
    void applyTheme();
    void applyColorScheme();
    void styleSwitch(bool conditional, norix::UIOnOffSwitch& sw);
    void styleKnobGeometry(norix::UIKnob& knob);
    void styleKnob(bool conditional, norix::UIKnob& knob);
    void styleWidthControl(UIWidthControl& control);
    void styleSliderBase(UIRawSlider& slider);
    void styleGainSlider(UIRawSlider& slider);
    void styleTiltSlider(UIRawSlider& slider);
    void styleSelector(UIZarnSelector& selector);
    void styleGainMap(UIGainMap& map);
    void styleEQControl(UIEQControl& eq);
    void styleListenControl(UIListenControl& listen);
    void styleNeonEdge(UINeon& neon);
    void styleNeonUpperLine(UINeon& neon);
    void styleNeonLowerLine(UINeon& neon);

    // Layout.
    void layoutWidgets();
    void place(EditorWidget row, int32_t width, int32_t height);

    ZarnClient& client_;
    norix::Font font_;
    std::array<norix::UIElement*, kEditorWidgetCount> widgets_{};
    norix::OwnedImage<norix::ColorRGBA8> overlayImage_;
    norix::FrameFifo<FeedbackRecord> feedbackFifo_;
    FeedbackRecord displayedRecord_;
    int64_t feedbackCounter_ = 0;    // audio thread only
    int64_t lastShownSequence_ = -1; // UI thread only
};

} // namespace zarn
