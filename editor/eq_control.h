#pragma once
// UIEQControl: the ten-band equaliser editor with a live spectrum, built twice and linked into a
// pair: the sidechain EQ (what the compressor's detector hears, with its gain reduction per bin)
// and the output EQ (applied to the processed signal).
//
// Plot: frequency 8.5 Hz..22 kHz on a log axis, gain gainMinDb..gainMaxDb; a 25-unit gutter on the
// control's outer side (left for the sidechain EQ, right for the output EQ) holds three zones:
// delete (top), gain scaling (middle) and copy to the other EQ (bottom).
//
// The response curve comes from the engine's own computeEqCurve over 256 log-spaced columns and
// is recomputed at the first draw after a listened parameter changed (the stale flag is taken
// before the recompute, so a change during it is picked up by the next draw).
//
// Edits act on the selection of both EQs: a press on a band (or a new band on or near the curve,
// ctrl-click anywhere, double click) drags every selected band; the gutter zones delete, scale or
// copy the selection; a press elsewhere starts a rubber band. Keys: d toggles, m copies to the
// other EQ, Delete / Backspace remove, Escape deselects. The parameter gestures a press opens are
// recorded and exactly those are closed when its drag ends, whatever happens in between.
//
// Threads: parameter listeners [any thread] only set the stale flag and post the element's
// rectangle; drawRawLayer [pool worker] while the UI thread waits; the rest [UI thread].
#include "client/client.h"
#include "client/parameter_kinds.h"
#include "editor/edit_gestures.h"
#include "engine/eq_curve.h"
#include "engine/feedback_record.h"
#include "graphics/font.h"
#include "graphics/path_canvas.h"
#include "gui/ui_element.h"
#include "gui/ui_global_hint.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace zarn {

enum class EqSection { sidechain, output };

enum class EqGestureState : int32_t {
    idle = 0,
    bandDrag = 1,
    gainScale = 2,
    deleteZone = 3,
    copyZone = 4,
    rubberBand = 5,
    altDelete = 6,
};

enum class EqZone { none, deleteBands, scaleGains, copyBands };

class UIEQControl final : public norix::UIElement, public norix::IParameterListener {
public:
    static constexpr int bandCount = 10;
    static constexpr int columnCount = 256;
    static constexpr int maxBins = FeedbackRecord::maxBins;
    static constexpr int32_t noPointer = -1000000; // outside every zone and out of reach of every band
    static constexpr std::string_view noFreeBandMessage = "No more bands available.";

    struct Band {
        norix::BoolParameter* enableParam = nullptr;
        norix::FloatParameter* frequencyParam = nullptr;
        norix::FloatParameter* gainParam = nullptr;
        norix::FloatParameter* bandwidthParam = nullptr;
        norix::BoolParameter* visibleParam = nullptr;
        bool visible = false; // a slot is free when not visible
        bool selected = false;
        float dragStartGain = 0;
        bool enabled = false;
        float frequencyHz = 0, gainDb = 0, bandwidth = 0;
    };

    // --- Style (the editor's theme overwrites these once; read at every paint) -------------------
    norix::ColorRGBA8 gridMajorColor{82, 82, 82, 255};
    norix::ColorRGBA8 gridMinorColor{82, 82, 82, 255};
    float plotMargin = 12.5f;      // design units
    float lineThickness = 0.4f;    // x scale
    float curveStrokeWidth = 2.5f; // pixels
    std::array<int32_t, 3> bandFillAlpha{100, 40, 0};
    norix::ColorRGBA8 curveColor{210, 210, 210, 110};
    float handleRadius = 2.3f; // x scale
    norix::ColorRGBA8 bandActiveColor{210, 210, 210, 255};
    norix::ColorRGBA8 bandInactiveColor{128, 128, 128, 255};
    norix::ColorRGBA8 bandDisabledColor{128, 128, 128, 255};
    norix::ColorRGBA8 bandSelectedColor{255, 255, 255, 255};
    norix::ColorRGBA8 bandEditColor{255, 255, 0, 255};
    norix::ColorRGBA8 rubberBandColor{255, 255, 0, 64};
    norix::ColorRGBA8 candidateRingColor{128, 128, 128, 255};
    float ringInnerHalf = 4.0f;
    float ringWidth = 1.2f;
    float dragSpeed = 0.6f;
    float wheelStep = 2.5f;
    norix::ColorRGBA8 hoverOverlayColor{255, 255, 255, 16};
    norix::ColorRGBA8 guideColor{255, 255, 255, 255};
    norix::ColorRGBA8 guideEditColor{255, 255, 255, 255};
    norix::ColorRGBA8 labelBackColor{0, 0, 0, 64};
    float guideThickness = 2.5f;
    uint8_t guideAlpha = 128;
    float labelFontSize = 11.0f;
    float labelInset = 1.0f;
    float tooltipDelay = 0.5f; // seconds
    float spectrumBarWidth = 1.0f;
    float spectrumMinBarWidthPx = 1.5f; // device pixels, whatever the size
    norix::ColorRGBA8 spectrumColor{255, 82, 82, 255};
    norix::ColorRGBA8 disabledColor{80, 80, 80, 255};
    float spectrumOffsetDb = 36.0f;
    float spectrumSmoothing = 0.3f; // seconds
    float spectrumInterval = 0.1f;  // seconds
    norix::ColorRGBA8 gainCurveColor{242, 251, 130, 255};
    float gainCurveSmoothing = 0.3f; // seconds

    // [UI thread] Binds to the client's parameters of the section (sidechain: 21..72, output:
    // 73..124) and to "Comp Ratio" (read for gain moves across the pair, not listened). The font
    // is borrowed; hint, the editor's status line that shows "No more bands available.", is
    // borrowed and may be null (messages are then dropped).
    UIEQControl(norix::UIContext& context, norix::Font& font, norix::Client& client, EqSection section,
                norix::UIGlobalHint* hint);
    ~UIEQControl() override;

    // [UI thread] Links the two controls once both exist.
    static void pair(UIEQControl& sidechainEq, UIEQControl& outputEq);

    // --- Display intake (the editor's feedback step) [UI thread] ----------------------------------
    // Spectrum magnitudes and bin frequencies of count bins; gains (linear, may be null) only for
    // the sidechain EQ's gain reduction.
    void feedDisplay(const float* gains, const float* spectrum, const float* binHz, int32_t count);

    // --- Band operations [UI thread] ---------------------------------------------------------------
    void syncBandsFromParameters();
    void ensureSectionEnabled();
    void removeBand(Band& band);
    void clearSelection();
    void toggleSelectedBands();
    void copySelectionToOtherEq();
    // Rebuilds the curve tables when a listened parameter changed since the last build.
    void recomputeCurve();
    bool smoothSpectrum(double dt);

    // --- Geometry and queries (also for tests) -------------------------------------------------------
    float layoutScale() const { return layoutScale_; }
    float plotLeft() const;
    float plotRight() const; // W - right margin
    float plotWidth() const;
    float mapX(float hz) const;
    float mapY(float db) const;
    float frequencyAtX(float x) const;
    float gainAtY(float y) const;
    EqZone zoneAt(int32_t x, int32_t y) const;
    // The visible band nearest to (x, y) within radius (ties keep the lower index); -1 when none.
    int bandNear(float x, float y, float radius) const;
    // Column of the curve point nearest to (x, y) and its distance.
    int nearestCurveColumn(float x, float y, float& distance) const;
    const Band& band(int index) const { return bands_[size_t(index)]; }
    EqGestureState gestureState() const { return gestureState_; }
    float gainScaleFactor() const { return gainScaleFactor_; }
    bool rightButtonDrag() const { return rightButtonDrag_; }
    bool isSidechain() const { return isSidechain_; }
    float gainMinDb() const { return gainMinDb_; }
    float gainMaxDb() const { return gainMaxDb_; }
    float curveDb(int column) const { return curveDb_[size_t(column)]; }
    float curveX(int column) const { return curveX_[size_t(column)]; }
    float curveY(int column) const { return curveY_[size_t(column)]; }
    float columnHz(int column) const { return columnHz_[size_t(column)]; }
    float columnNote(int column) const { return columnNote_[size_t(column)]; }
    bool curveIsStale() const { return curveStale_.load() != 0; }
    bool tooltipVisible() const { return tooltipVisible_; }
    // The two label texts of a band as drawn ("%2.2f %s" of its frequency, "%2.1f dB" of its gain
    // or "%2.1f ERB" of its width while ctrl is held).
    static void formatFrequencyLabel(float hz, char (&text)[16]);
    static void formatValueLabel(float gainDb, float bandwidth, bool showWidth, char (&text)[16]);

    // --- UIElement ---------------------------------------------------------------------------------
    void relayout() override;
    bool mouseDown(int32_t x, int32_t y, norix::PointerButton button, bool isDoubleClick,
                   const norix::MouseState& state) override;
    bool mouseWheel(int32_t x, int32_t y, int32_t dx, int32_t dy, const norix::MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const norix::MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const norix::MouseState& state) override;
    void dragEnded() override;
    void pointerLeft() override;
    void focusLost() override;
    bool keyPressed(norix::KeyCode key) override;
    bool keyReleased(norix::KeyCode key) override;
    void drawRawLayer(const norix::ImageView<norix::ColorRGBA8>& rawMap,
                      std::span<const norix::IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

    // --- IParameterListener ---------------------------------------------------------------------------
    void parameterValueChanged(norix::Parameter& parameter) override;
    void parameterEditBegan(norix::Parameter& parameter) override;
    void parameterEditEnded(norix::Parameter& parameter) override;

private:
    template <typename Visit>
    void forEachBandOfBoth(Visit&& visit);
    template <typename Visit>
    void forEachSelectedBandOfBoth(Visit&& visit);
    bool hasSelectedBand() const;
    bool otherIsDragged() const;
    void selectBand(Band& band, bool shift);
    void removeSelectedBandsOfBoth();
    bool pressZone(EqZone zone);
    bool pressBand(Band& band, norix::PointerButton button, bool isDoubleClick, const norix::MouseState& state);
    bool createBand(float x, float y, norix::PointerButton button, bool shift);
    void openBandDragGestures();
    void dragBands(float dx, float dy, float fine, bool ctrl);
    void scaleGains(float dy, float fine);
    void finishRubberBand();
    void storePointer(int32_t x, int32_t y, bool ctrl);
    void followControlKey(bool down);
    void flash(std::string_view text);

    // Drawing (eq_control_draw.cpp).
    struct BandLook;
    void drawArea(const norix::ImageView<norix::ColorRGBA8>& rawMap, const norix::IntRect& rect, bool sectionOn);
    void drawGrid();
    float spectrumBarHalfWidth() const;
    void drawSpectrum(bool sectionOn);
    void drawGainReduction(bool sectionOn);
    void drawCurve(bool sectionOn);
    void drawBand(const Band& band, const BandLook& look);
    void drawBandShape(const Band& band, norix::ColorRGBA8 color);
    void drawStems(const Band& band, const BandLook& look, norix::ColorRGBA8 color);
    void drawLabel(const norix::ImageView<norix::ColorRGBA8>& view, const char* text, float cx, float cy, float w,
                   float h, norix::ColorRGBA8 color);
    void drawLabels(const Band& band, const BandLook& look);
    void drawCurvePreview();
    void drawZoneIcons();
    void drawScaleIcon(float cx, norix::ColorRGBA8 color);
    void drawDeleteIcon(float cx, norix::ColorRGBA8 color);
    void drawCopyIcon(float cx, norix::ColorRGBA8 color);
    void fillArrowHead(float size, float x, float y, float direction);
    void drawRubberBand();
    void drawHoverOverlay(bool sectionOn);
    norix::ColorRGBA8 zoneColor(EqZone zone, EqGestureState ownGesture) const;

    norix::BoolParameter& sectionEnableParam_;
    norix::FloatParameter& tiltParam_;
    norix::FloatParameter& ratioParam_;
    std::array<Band, bandCount> bands_;
    float gainMinDb_, gainMaxDb_;
    EqGestureState gestureState_ = EqGestureState::idle;
    EqGestureState gestureAtDragStart_ = EqGestureState::idle;
    UIEQControl* otherEq_ = nullptr;
    norix::UIGlobalHint* hint_;
    uint8_t pairIndex_ = 0;
    float ratioScale_ = 1.0f;
    bool rightButtonDrag_ = false;
    bool rubberBandAdditive_ = false;
    float widthPx_ = 0, heightPx_ = 0, layoutScale_ = 1.0f;
    bool isSidechain_;
    float gainScaleFactor_ = 1.0f;
    norix::PathCanvas canvas_;
    norix::ImageView<norix::ColorRGBA8> canvasView_; // the view of the area being drawn
    norix::IntRect canvasClip_;                       // its rectangle in element pixels
    norix::Font& font_;
    EditGestureSet gestures_;

    int32_t pointerX_ = noPointer, pointerY_ = noPointer;
    bool ctrlHeld_ = false;
    float spectrumPhase_ = 0;
    float rubberStartX_ = 0, rubberStartY_ = 0, rubberEndX_ = 0, rubberEndY_ = 0;

    bool hasSpectrum_ = false, hasGainCurve_ = false;
    int32_t binCount_ = 0;
    std::array<float, maxBins> binX_;
    std::array<float, maxBins> spectrumTargetDb_;
    std::array<float, maxBins> gainTargetDb_;
    float defaultBandwidth_;
    std::array<float, maxBins> spectrumPeakDb_;
    std::array<float, maxBins> spectrumSmoothDb_;
    std::array<float, maxBins> gainSmoothDb_;
    std::atomic<uint8_t> tooltipReset_{0};
    int32_t gainCurveFlat_ = -1;
    std::atomic<int32_t> curveStale_{1};

    std::array<float, columnCount> columnHz_, columnNote_, curveDb_, curveX_, curveY_;
    int32_t hoveredBand_ = -1;
    double hoverTime_ = 0;
    bool tooltipVisible_ = false, tooltipWasVisible_ = false;
    double spectrumClock_ = 0;
};

// Bands of this control first, then those of the other, with the control each belongs to.
template <typename Visit>
inline void UIEQControl::forEachBandOfBoth(Visit&& visit)
{
    for (Band& b : bands_)
        visit(b, *this);
    if (otherEq_)
        for (Band& b : otherEq_->bands_)
            visit(b, *otherEq_);
}

template <typename Visit>
inline void UIEQControl::forEachSelectedBandOfBoth(Visit&& visit)
{
    forEachBandOfBoth([&](Band& b, UIEQControl& owner) {
        if (b.selected)
            visit(b, owner);
    });
}

} // namespace zarn
