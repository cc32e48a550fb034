// UIEQControl: binding, geometry, band operations, response curve and display animation.
// Input is in eq_control_input.cpp, drawing in eq_control_draw.cpp.
#include "editor/eq_control.h"
#include "editor/feedback_levels.h"

#include "engine/parameter_list.h"
#include "gui/ui_context.h"

#include <algorithm>
#include <cmath>

namespace zarn {

using norix::BoolParameter;
using norix::DrawLayer;
using norix::FloatParameter;

namespace {

// ln(22000 / 8.5): the curve and the bins place frequencies with the double value, the pointer
// and the column table with the ratio rounded to single precision first.
constexpr double kLogSpan = 7.858731568844182;
constexpr double kLogSpanSingle = 7.858731591038784;
constexpr float kLowestHz = 8.5f;
constexpr float kGutter = 25.0f; // design units
constexpr float kSpectrumFloorDb = -110.0f;

// Picks the sidechain or the output index of the same parameter, by section.
int sectionIndex(EqSection section, int sidechainIndex, int outputIndex)
{
    return section == EqSection::sidechain ? sidechainIndex : outputIndex;
}

std::array<norix::Parameter*, 5> parametersOf(const UIEQControl::Band& band)
{
    return {band.enableParam, band.frequencyParam, band.gainParam, band.bandwidthParam, band.visibleParam};
}

} // namespace

// Binds every parameter by kind, so a wrong kind throws during construction. It listens to the
// section switch, the tilt and all five parameters of each band, and builds the column table once.
// The sidechain gets a ±36 dB plot and default bandwidth 37.5; the output gets ±24 dB and 40.
UIEQControl::UIEQControl(norix::UIContext& context, norix::Font& font, norix::Client& client, EqSection section,
                         norix::UIGlobalHint* hint)
    : UIElement(context, norix::ElementFlags::rawLayer | norix::ElementFlags::animated),
      sectionEnableParam_(parameterAs<BoolParameter>(
          client, sectionIndex(section, param::SidechainEqEnable, param::OutputEqEnable))),
      tiltParam_(parameterAs<FloatParameter>(client, sectionIndex(section, param::SidechainTilt, param::OutputTilt))),
      ratioParam_(parameterAs<FloatParameter>(client, param::CompRatio)),
      gainMinDb_(section == EqSection::sidechain ? -36.0f : -24.0f),
      gainMaxDb_(section == EqSection::sidechain ? 36.0f : 24.0f), hint_(hint), font_(font)
{
    isSidechain_ = section == EqSection::sidechain;
    defaultBandwidth_ = isSidechain_ ? 37.5f : 40.0f;
    listenTo(sectionEnableParam_, *this);
    listenTo(tiltParam_, *this);
    for (int k = 0; k < bandCount; ++k) {
        const auto index = [&](int field) {
            return isSidechain_ ? param::sidechainBand(k, field) : param::outputBand(k, field);
        };
        Band& band = bands_[size_t(k)];
        band.enableParam = &parameterAs<BoolParameter>(client, index(param::BandEnable));
        band.frequencyParam = &parameterAs<FloatParameter>(client, index(param::BandHz));
        band.gainParam = &parameterAs<FloatParameter>(client, index(param::BandGain));
        band.bandwidthParam = &parameterAs<FloatParameter>(client, index(param::BandWidth));
        band.visibleParam = &parameterAs<BoolParameter>(client, index(param::BandVisible));
        for (norix::Parameter* p : parametersOf(band))
            listenTo(*p, *this);
    }
    syncBandsFromParameters();
    for (int j = 0; j < columnCount; ++j) {
        // Column j sits at 8.5 · exp(j/255 · span) Hz: column 0 at 8.5 Hz and column 255 at the
        // top of the span, about 22 kHz.
        const double hz = 8.5 * std::exp(double(j) / 255.0 * kLogSpanSingle);
        columnHz_[size_t(j)] = float(hz);
        // The note is taken from the float-rounded frequency, with 440 Hz giving 69; for example,
        // 220 Hz gives 57.
        columnNote_[size_t(j)] = float(12.0 * std::log2(double(float(hz)) / 440.0) + 69.0);
    }
    binX_.fill(1.0f);
    spectrumTargetDb_.fill(kSpectrumFloorDb);
    gainTargetDb_.fill(0.0f);
    spectrumPeakDb_.fill(kSpectrumFloorDb);
    spectrumSmoothDb_.fill(kSpectrumFloorDb);
    gainSmoothDb_.fill(0.0f);
    curveDb_.fill(0.0f);
    curveX_.fill(0.0f);
    curveY_.fill(0.0f);
}

UIEQControl::~UIEQControl()
{
    // Ends any gesture a running drag left open. It then clears the partner's pointer only if that
    // pointer still points here, so the partner never reaches a destroyed control.
    gestures_.closeAll();
    if (otherEq_ && otherEq_->otherEq_ == this)
        otherEq_->otherEq_ = nullptr;
}

// Links the two controls both ways; pairIndex 0 marks the sidechain side, which the gain copy
// factor and the ratio scale read.
void UIEQControl::pair(UIEQControl& sidechainEq, UIEQControl& outputEq)
{
    sidechainEq.otherEq_ = &outputEq;
    outputEq.otherEq_ = &sidechainEq;
    sidechainEq.pairIndex_ = 0;
    outputEq.pairIndex_ = 1;
}

// --- Geometry -----------------------------------------------------------------------------------

float UIEQControl::plotLeft() const
{
    // The gutter lies left of the plot on the sidechain control and right of it on the output
    // control, so plotWidth is the same on both.
    return isSidechain_ ? (kGutter + plotMargin) * layoutScale_ : plotMargin * layoutScale_;
}

float UIEQControl::plotRight() const
{
    return widthPx_ - (isSidechain_ ? plotMargin * layoutScale_ : (kGutter + plotMargin) * layoutScale_);
}

float UIEQControl::plotWidth() const { return widthPx_ - (kGutter + 2.0f * plotMargin) * layoutScale_; }

float UIEQControl::mapX(float hz) const
{
    // The mapping is logarithmic: 8.5 Hz lands on plotLeft and 22000 Hz on plotLeft + plotWidth,
    // so the geometric midpoint near 432 Hz lands halfway.
    return plotLeft() + float(std::log(double(hz) / 8.5) / kLogSpan) * plotWidth();
}

float UIEQControl::mapY(float db) const
{
    const float m = plotMargin * layoutScale_;
    // gainMinDb_ maps to the bottom margin line (heightPx_ - m) and gainMaxDb_ to the top one (m);
    // with ±24 dB, 0 dB falls at mid-height.
    return (heightPx_ - m) - (db - gainMinDb_) / (gainMaxDb_ - gainMinDb_) * (heightPx_ - 2.0f * m);
}

float UIEQControl::frequencyAtX(float x) const
{
    // Inverse of mapX, computed in single precision with the rounded span, like the column table.
    return kLowestHz * std::exp((x - plotLeft()) / plotWidth() * float(kLogSpanSingle));
}

float UIEQControl::gainAtY(float y) const
{
    const float m = plotMargin * layoutScale_;
    // Inverse of mapY. The denominator is negative, so y on the bottom line gives gainMinDb_ and y
    // = m gives gainMaxDb_.
    return gainMinDb_ + (y - (heightPx_ - m)) * (gainMaxDb_ - gainMinDb_) / (m - (heightPx_ - m));
}

EqZone UIEQControl::zoneAt(int32_t x, int32_t y) const
{
    if (x == noPointer || y == noPointer)
        return EqZone::none;
    const float s = layoutScale_;
    // The gutter is the leftmost kGutter·scale pixels on the sidechain control and the rightmost
    // on the output control; points outside the widget also give none.
    const bool inGutter = isSidechain_ ? float(x) < kGutter * s : float(x) >= widthPx_ - kGutter * s;
    if (!inGutter || x < 0 || float(x) >= widthPx_)
        return EqZone::none;
    // z is 30% of the plot height. A point above centre - z deletes, one within z of the centre
    // scales gains, and one below centre + z copies; the exact boundaries at centre ± z give none.
    const float z = 0.3f * (heightPx_ - 2.0f * plotMargin * s);
    const float centre = heightPx_ / 2.0f;
    if (float(y) < centre - z)
        return EqZone::deleteBands;
    if (std::abs(float(y) - centre) < z)
        return EqZone::scaleGains;
    if (float(y) > centre + z)
        return EqZone::copyBands;
    return EqZone::none;
}

int UIEQControl::bandNear(float x, float y, float radius) const
{
    // Only visible bands strictly closer than radius count, and the result is -1 when none is. On
    // equal distance the lower index wins, because only a smaller distance replaces the best.
    int best = -1;
    float bestDistance = radius;
    for (int k = 0; k < bandCount; ++k) {
        const Band& b = bands_[size_t(k)];
        if (!b.visible)
            continue;
        const float d = std::hypot(mapX(b.frequencyHz) - x, mapY(b.gainDb) - y);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

int UIEQControl::nearestCurveColumn(float x, float y, float& distance) const
{
    int best = 0;
    // The search starts from a 1000 px distance: when every column is farther away, column 0 is
    // returned with distance 1000. The points are those of the last recomputeCurve.
    float bestSquared = 1000000.0f;
    for (int j = 0; j < columnCount; ++j) {
        const float dx = curveX_[size_t(j)] - x, dy = curveY_[size_t(j)] - y;
        const float squared = dx * dx + dy * dy;
        if (squared < bestSquared) {
            bestSquared = squared;
            best = j;
        }
    }
    distance = std::sqrt(bestSquared);
    return best;
}

void UIEQControl::relayout()
{
    // The curve's screen points depend on the size, so they are rebuilt at the next draw.
    curveStale_.exchange(1);
    const norix::IntRect r = position();
    widthPx_ = float(r.width());
    heightPx_ = float(r.height());
    // The design width is 325 units: a control 650 px wide draws at scale 2.
    layoutScale_ = widthPx_ / 325.0f;
}

// --- Bands --------------------------------------------------------------------------------------

void UIEQControl::syncBandsFromParameters()
{
    // Copies the parameter values into the band fields that the curve and the hit tests read; the
    // listener methods only mark the curve stale, so copySelectionToOtherEq calls this after its
    // edits.
    for (Band& b : bands_) {
        b.enabled = b.enableParam->value();
        b.frequencyHz = float(b.frequencyParam->value());
        b.gainDb = float(b.gainParam->value());
        b.bandwidth = float(b.bandwidthParam->value());
        b.visible = b.visibleParam->value();
    }
    // The ratio is capped at 4, then the sidechain takes its inverse and the output takes it as
    // is: a ratio of 8 gives 0.25 and 4.
    const float r = std::min(float(ratioParam_.value()), 4.0f);
    ratioScale_ = pairIndex_ == 0 ? 1.0f / r : r;
}

bool UIEQControl::hasSelectedBand() const
{
    return std::any_of(bands_.begin(), bands_.end(), [](const Band& b) { return b.selected; });
}

bool UIEQControl::otherIsDragged() const { return otherEq_ && context().dragged == otherEq_; }

void UIEQControl::ensureSectionEnabled()
{
    // Edits only when the section is off, so a section that is already on hears no gesture.
    if (!sectionEnableParam_.value())
        editOnce(sectionEnableParam_, true);
}

void UIEQControl::removeBand(Band& band)
{
    // Makes two complete edits, enable off and then visible off, and updates the local fields at
    // once without a sync.
    editOnce(*band.enableParam, false);
    band.selected = false;
    editOnce(*band.visibleParam, false);
    band.visible = false;
}

void UIEQControl::removeSelectedBandsOfBoth()
{
    forEachSelectedBandOfBoth([](Band& b, UIEQControl& owner) { owner.removeBand(b); });
}

void UIEQControl::clearSelection()
{
    forEachBandOfBoth([](Band& b, UIEQControl&) { b.selected = false; });
    // Selection flags live in both controls, but only the partner is repainted here.
    if (otherEq_)
        otherEq_->invalidateAll(DrawLayer::raw);
}

void UIEQControl::toggleSelectedBands()
{
    // Flips each selected band's enable in both controls, each as its own complete edit, reading
    // the parameter rather than the cached field.
    forEachSelectedBandOfBoth([](Band& b, UIEQControl&) { editOnce(*b.enableParam, !b.enableParam->value()); });
}

void UIEQControl::copySelectionToOtherEq()
{
    if (!otherEq_)
        return;
    UIEQControl& target = *otherEq_;
    // The target section is switched on and its selection cleared, so only the copied bands end up
    // selected there.
    target.ensureSectionEnabled();
    for (Band& b : target.bands_)
        b.selected = false;
    // Gains are rescaled by the ratio of the two plot ranges: +36 dB copied from the sidechain
    // becomes +24 dB, and +24 dB copied from the output becomes +36 dB.
    const float factor = pairIndex_ == 0 ? 0.6666667f : 1.5f;
    for (Band& source : bands_) {
        if (!source.selected)
            continue;
        source.selected = false;
        const auto free = std::find_if(target.bands_.begin(), target.bands_.end(), [](const Band& b) { return !b.visible; });
        // With no hidden band left the copy stops; the source bands after this one keep their
        // selection.
        if (free == target.bands_.end()) {
            target.flash(noFreeBandMessage);
            break;
        }
        editOnce(*free->visibleParam, true);
        free->visible = true;
        free->selected = true;
        editOnce(*free->enableParam, source.enabled);
        // All three gestures are open before any value is set and closed after all are set, so the
        // three changes reach the host inside overlapping gestures.
        free->frequencyParam->openEditGesture();
        free->gainParam->openEditGesture();
        free->bandwidthParam->openEditGesture();
        free->frequencyParam->setFromEditor(source.frequencyHz);
        free->gainParam->setFromEditor(source.gainDb * factor);
        free->bandwidthParam->setFromEditor(source.bandwidth);
        free->frequencyParam->closeEditGesture();
        free->gainParam->closeEditGesture();
        free->bandwidthParam->closeEditGesture();
    }
    // Refreshes the target's cached band fields from the values just set.
    target.syncBandsFromParameters();
    invalidateAll(DrawLayer::raw);
    target.invalidateAll(DrawLayer::raw);
}

void UIEQControl::flash(std::string_view text)
{
    if (hint_)
        hint_->flashMessage(text, 1500);
}

// --- Curve --------------------------------------------------------------------------------------

void UIEQControl::recomputeCurve()
{
    // Taken before the tables are rebuilt: a change made while they are built marks them stale
    // again and the next draw picks it up.
    if (curveStale_.exchange(0) == 0)
        return;
    EqSettings settings;
    settings.enabled = true; // a switched-off section still shows what it would do
    for (int k = 0; k < bandCount; ++k) {
        const Band& b = bands_[size_t(k)];
        settings.bands[size_t(k)] = {b.enabled, b.frequencyHz, b.gainDb, b.bandwidth};
    }
    settings.tiltDb = float(tiltParam_.value());
    // Each column starts at 1, and the loop below reads the result as linear amplitude: 1 becomes
    // 0 dB and 2 about 6 dB.
    curveDb_.fill(1.0f);
    computeEqCurve(columnNote_.data(), curveDb_.data(), columnCount, settings);
    for (int j = 0; j < columnCount; ++j) {
        curveDb_[size_t(j)] = 20.0f * std::log10(curveDb_[size_t(j)]);
        // The screen points are rebuilt together with the dB values, so nearestCurveColumn sees
        // the current curve.
        curveX_[size_t(j)] = mapX(columnHz_[size_t(j)]);
        curveY_[size_t(j)] = mapY(curveDb_[size_t(j)]);
    }
}

// --- Listener -----------------------------------------------------------------------------------

void UIEQControl::parameterValueChanged(norix::Parameter&)
{
    // The stale flag is set before the repaint, so the draw that follows rebuilds the curve.
    curveStale_.exchange(1);
    invalidateAll(DrawLayer::raw);
}

void UIEQControl::parameterEditBegan(norix::Parameter&) { invalidateAll(DrawLayer::raw); }
void UIEQControl::parameterEditEnded(norix::Parameter&) { invalidateAll(DrawLayer::raw); }

// --- Display intake and animation -------------------------------------------------------------

void UIEQControl::feedDisplay(const float* gains, const float* spectrum, const float* binHz, int32_t count)
{
    // count is clamped to [0, maxBins]; hasGainCurve_ stays true once any frame has brought gains.
    count = std::clamp(count, 0, int32_t(maxBins));
    hasSpectrum_ = true;
    binCount_ = count;
    if (gains)
        hasGainCurve_ = true;
    const float a = plotMargin * layoutScale_;
    const float b = kGutter * layoutScale_ + a;
    const float width = widthPx_ - a - b;
    const float left = isSidechain_ ? b : a;
    for (int j = 0; j < count; ++j) {
        // Uses the same log mapping as mapX, with the plot's left edge and width computed inline
        // from the margin and the gutter.
        binX_[size_t(j)] = float(std::log(double(binHz[j]) / 8.5) / kLogSpan) * width + left;
        if (gains)
            gainTargetDb_[size_t(j)] = feedbackLevelDb(gains[j]);
    }
    for (int j = 0; j < maxBins; ++j)
        spectrumTargetDb_[size_t(j)] = j < count ? std::max(kSpectrumFloorDb, feedbackLevelDb(spectrum[j])) : kSpectrumFloorDb;
}

bool UIEQControl::smoothSpectrum(double dt)
{
    constexpr double kPhaseWrap = 100.53096491487338; // 32 pi
    spectrumPhase_ += float(dt);
    // Wrapping at 32π, a whole number of turns, keeps the phase small so float precision holds.
    while (spectrumPhase_ >= kPhaseWrap)
        spectrumPhase_ -= float(kPhaseWrap);
    // One-pole smoothing with c = exp(-dt / spectrumSmoothing): dt equal to the smoothing time
    // gives c ≈ 0.37, which keeps 37% of the old value. dt is floored at 0.1 ms.
    const float c = float(std::exp(-1.0 / (double(spectrumSmoothing) / std::max(dt, 0.0001))));
    bool silent = true;
    for (size_t i = 0; i < size_t(maxBins); ++i) {
        spectrumSmoothDb_[i] = spectrumSmoothDb_[i] * c + spectrumTargetDb_[i] * (1.0f - c);
        // The peak follows a rising target at once and falls back along the same smoothing.
        spectrumPeakDb_[i] = std::max(spectrumTargetDb_[i], spectrumPeakDb_[i] * c + spectrumTargetDb_[i] * (1.0f - c));
        // The display counts as silent when no bin below binCount_ has its peak above -90 dB.
        if (int32_t(i) < binCount_ && spectrumPeakDb_[i] > -90.0f)
            silent = false;
    }
    // Keeps repainting while a band is selected, even when there is no signal.
    bool changed = !silent || hasSelectedBand();
    if (hasGainCurve_) {
        int32_t flat = 1;
        if (silent) {
            // In silence the gain curve resets to 0 dB at once instead of decaying.
            gainSmoothDb_.fill(0.0f);
        } else {
            const float c2 = float(std::exp(-1.0 / (double(gainCurveSmoothing) / std::max(dt, 0.0001))));
            for (size_t i = 0; i < size_t(maxBins); ++i) {
                gainSmoothDb_[i] = gainSmoothDb_[i] * c2 + gainTargetDb_[i] * (1.0f - c2);
                if (gainSmoothDb_[i] < -0.01f)
                    flat = 0;
            }
        }
        // Flat means no bin lies below -0.01 dB; only a change of flatness forces a repaint here.
        if (flat != gainCurveFlat_) {
            gainCurveFlat_ = flat;
            changed = true;
        }
    }
    return changed;
}

void UIEQControl::stepAnimation(double dt, double)
{
    spectrumClock_ += dt;
    // The spectrum advances only once the accumulated time exceeds spectrumInterval, and it
    // receives that whole accumulated time as its step.
    if (spectrumClock_ > double(spectrumInterval)) {
        if (smoothSpectrum(spectrumClock_))
            invalidateAll(DrawLayer::raw);
        spectrumClock_ = 0;
    }
    const int candidate = bandNear(float(pointerX_), float(pointerY_), 10.0f * layoutScale_);
    // Hover time grows while the same band stays under the pointer, capped at 10 s, and restarts
    // when the band changes or none is near.
    if (candidate == hoveredBand_ && candidate != -1)
        hoverTime_ = std::min(hoverTime_ + dt, 10.0);
    else
        hoverTime_ = 0;
    uint8_t expected = 1;
    // tooltipReset_ is a one-shot request: the exchange consumes a 1 and restarts the hover time.
    if (tooltipReset_.compare_exchange_strong(expected, 0))
        hoverTime_ = 0;
    hoveredBand_ = candidate;
    const bool visible = hoverTime_ > double(tooltipDelay);
    // Repaints only when the tooltip's visibility flips, not every frame.
    if (visible != tooltipVisible_) {
        tooltipVisible_ = visible;
        invalidateAll(DrawLayer::raw);
    }
}

} // namespace zarn
