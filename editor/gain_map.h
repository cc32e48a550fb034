#pragma once
// UIGainMap: the square display of the compressor's static transfer curve (input level against
// output level, -50..0 dB on both axes) with three handles that edit "Comp Thr", "Comp Ratio" and
// "Makeup", and, over it, every analysis bin's current (input, output) point drawn as a short
// tapering trail.
//
// Level mapping, with m = plotMargin x layoutScale, W, H the element's size:
//   x(v) = m + (v + 50)(W - 2m) / 50        y(v) = (H - m) - (v + 50)(H - 2m) / 50
//
// Gestures: a press anywhere switches the compressor on; a press near a handle (40 x scale) drags
// it (right button on the threshold: threshold and ratio move together so the curve keeps its
// output at 0 dB input); alt-press or double click resets the handle's parameter; the drag after
// a reset edits nothing. Every drag is one edit gesture per parameter, closed at its end.
//
// Trails: every trailStepSeconds the smoothed points of the feed are appended to a ring of 30 per
// bin; a trail restarts after a relayout and after any change of bin count, analysed range,
// "Listen" or "Exp Relative", and is drawn only after trailDelaySteps steps.
//
// Threads: parameter listeners [any thread] only post the element's rectangle; feed setters
// [UI thread]; drawRawLayer [pool worker] while the UI thread waits; the rest [UI thread].
#include "client/client.h"
#include "client/parameter_kinds.h"
#include "editor/edit_gestures.h"
#include "editor/static_layer_cache.h"
#include "engine/feedback_record.h"
#include "graphics/font.h"
#include "graphics/path_canvas.h"
#include "gui/ui_element.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace zarn {

enum class GainMapZone : int32_t {
    none = 0,
    threshold = 1,
    ratio = 2,
    thresholdAndRatio = 3, // the threshold handle taken with the right button
    makeup = 4,
    afterReset = 6, // the drag that follows a reset click changes nothing
};

class UIGainMap final : public norix::UIElement, public norix::IParameterListener {
public:
    static constexpr int maxBins = FeedbackRecord::maxBins;
    static constexpr int trailLength = 30;
    // Pointer position meaning "no pointer": far outside every handle's reach at any size.
    static constexpr int32_t noPointer = -1000000;

    // --- Style (the editor's theme overwrites these once; read at every paint) -------------------
    norix::ColorRGBA8 gridColor{255, 255, 255, 255};
    float plotMargin = 12.0f;    // design units
    float gridLineWidth = 1.0f;  // x scale
    float curveLineWidth = 1.0f; // x scale
    norix::ColorRGBA8 curveColor{255, 255, 255, 255};
    norix::ColorRGBA8 fillColorNear{128, 128, 128, 255};
    norix::ColorRGBA8 fillColorFar{128, 128, 128, 128};
    float handleRadius = 3.5f; // x scale
    norix::ColorRGBA8 handleColor{192, 192, 192, 255};
    norix::ColorRGBA8 activeHandleColor{255, 0, 255, 255};
    norix::ColorRGBA8 disabledColor{128, 128, 128, 255};
    norix::ColorRGBA8 hoverFrameColor{0, 255, 255, 255};
    norix::ColorRGBA8 dragFrameColor{0, 255, 128, 255};
    float frameInnerHalf = 5.0f; // inner half-size 2 x this x scale
    float frameWidth = 0.2f;     // x scale
    float dragSpeed = 0.6f;
    norix::ColorRGBA8 disabledOverlayColor{255, 255, 255, 16};
    float zeroLineFactor = 1.5f;
    float trailSmoothing = 0.35f; // seconds
    std::array<uint8_t, 3> trailColor{255, 255, 0};
    uint8_t trailAlphaFull = 60; // with 64 bins
    uint8_t trailAlphaBase = 60; // with 18 bins
    float trailStepSeconds = 0.1f;
    float trailHeadWidth = 2.0f; // x scale
    float trailTailWidth = 0.5f; // x scale
    int32_t trailDelaySteps = 200;
    // Device pixels: a trail's head is never narrower than this, whatever the size and the styled
    // widths (which give hairlines over the dark glass below about 2x).
    float trailMinWidthPx = 2.4f;

    // [UI thread] Binds to the client's compressor and expander parameters (indices 4..20) and
    // listens to all of them. The font is accepted for symmetry with the other displays; the map
    // draws no text.
    UIGainMap(norix::UIContext& context, norix::Font& font, norix::Client& client);
    ~UIGainMap() override;

    // --- Feed (the editor's feedback intake) [UI thread] ------------------------------------------
    // Takes a record's compressor points: bin count, range and flags always; the points (input
    // level and level x gain, in dB + 29.1) when the record has bins.
    void takeFeedback(const FeedbackRecord& record);

    // --- Queries (also for tests) [UI thread] -----------------------------------------------------
    GainMapZone viewZone() const { return viewZone_; }
    float layoutScale() const { return layoutScale_; }
    float mapX(float db) const;
    float mapY(float db) const;
    struct Handles {
        float thresholdX, thresholdY, ratioX, ratioY, makeupX, makeupY;
    };
    Handles handlePositions() const;
    GainMapZone hitTestHandles(float x, float y, bool rightButton) const;
    int32_t trailFilled() const { return trailFilled_; }
    int32_t trailStepCount() const { return trailStepCount_; }
    int32_t shownBinCount() const { return shownBinCount_; }

    // --- UIElement ---------------------------------------------------------------------------------
    void relayout() override;
    bool mouseDown(int32_t x, int32_t y, norix::PointerButton button, bool isDoubleClick,
                   const norix::MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const norix::MouseState& state) override;
    void dragBegan() override;
    void dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const norix::MouseState& state) override;
    void dragEnded() override;
    void pointerLeft() override;
    void drawRawLayer(const norix::ImageView<norix::ColorRGBA8>& rawMap,
                      std::span<const norix::IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

    // --- IParameterListener ---------------------------------------------------------------------------
    void parameterValueChanged(norix::Parameter& parameter) override;
    void parameterEditBegan(norix::Parameter& parameter) override;
    void parameterEditEnded(norix::Parameter& parameter) override;

private:
    static constexpr int listenedCount = 17;
    struct Point {
        float x, y;
    };

    void enableShownSection();
    void resetZoneParameter(GainMapZone zone);
    void moveThreshold(float dy, float speed, bool alt);
    void moveThresholdKeepingTop(float dy, float speed, bool alt);
    void moveRatio(float dy, float speed, bool alt);
    void moveMakeup(float dy, float speed, bool alt);
    float verticalDbPerPixel() const;
    bool updateTrails(int32_t count, float minHz, float maxHz, bool listen, bool expRelative, float k, bool on);

    // Everything the grid and the area under the curve are drawn from.
    struct StaticLayerFields {
        float width, height, scale, threshold, ratio, makeup, plotMargin, gridLineWidth, zeroLineFactor;
        norix::ColorRGBA8 grid, fillNear, fillFar;
        friend bool operator==(const StaticLayerFields&, const StaticLayerFields&) = default;
    };

    void drawArea(const norix::ImageView<norix::ColorRGBA8>& rawMap, const norix::IntRect& rect, bool on,
                  GainMapZone hover, const StaticLayerFields& fields);
    void drawGrid();
    void drawTrails(bool on);
    void drawRibbon(int bin, float halfHead, float halfTail);
    void drawAreaUnderCurve(float threshold, float ratio, float makeup);
    void drawCurve(bool on);
    void drawHandles(bool on);
    void drawFrame(GainMapZone hover);

    // Parameters, borrowed; listened in client index order 4..20.
    std::array<norix::Parameter*, listenedCount> listened_{};
    norix::BoolParameter& compEnable_;
    norix::FloatParameter& threshold_;
    norix::FloatParameter& makeup_;
    norix::FloatParameter& ratio_;
    norix::BoolParameter& expandEnable_;

    EditGestureSet gestures_;
    GainMapZone viewZone_ = GainMapZone::none;
    GainMapZone zoneAtDragStart_ = GainMapZone::none;
    float widthPx_ = std::numeric_limits<float>::quiet_NaN();
    float heightPx_ = std::numeric_limits<float>::quiet_NaN();
    float layoutScale_ = std::numeric_limits<float>::quiet_NaN();
    norix::PathCanvas canvas_;
    norix::PathCanvas trailCanvas_;
    StaticLayerCache staticLayer_;
    LayerKey<StaticLayerFields> staticKey_;
    int32_t pointerX_ = noPointer;
    int32_t pointerY_ = noPointer;
    float curveTopAtDragStart_ = std::numeric_limits<float>::quiet_NaN();

    std::atomic<int32_t> feedBinCount_{0};
    std::atomic<float> feedMinHz_{0};
    std::atomic<float> feedMaxHz_{0};
    std::atomic<bool> feedListen_{false};
    std::atomic<bool> feedExpRelative_{false};
    float shownMinHz_ = 0, shownMaxHz_ = 0;
    int32_t shownBinCount_ = 0;
    bool shownListen_ = false, shownExpRelative_ = false;
    std::array<float, maxBins> pointInputDb_;
    std::array<float, maxBins> pointOutputDb_;
    std::array<float, maxBins> smoothInputDb_;
    std::array<float, maxBins> smoothOutputDb_;
    double trailClock_ = 0;
    int32_t trailHead_ = 0;
    int32_t trailFilled_ = 0;
    int32_t trailStepCount_ = 0;
    bool drawnOnce_ = false;
    int32_t trailHoldCount_ = 0;
    // Per bin a ring of trailLength points stored twice, so the newest points are contiguous.
    std::array<std::array<Point, 2 * trailLength>, maxBins> trails_;
};

} // namespace zarn
