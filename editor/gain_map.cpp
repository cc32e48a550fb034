// UIGainMap: binding, feed, trail model and gestures. Drawing is in gain_map_draw.cpp.
#include "editor/gain_map.h"
#include "editor/feedback_levels.h"

#include "engine/parameter_list.h"

#include <algorithm>
#include <cmath>

namespace zarn {

using norix::BoolParameter;
using norix::DrawLayer;
using norix::FloatParameter;
using norix::MouseState;
using norix::PointerButton;

namespace {

// NaN marks a point with no data yet. differs() treats NaN as a change.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// listened_ binds listenedCount consecutive parameter ids starting at CompEnable, so it relies on
// that id order.
constexpr int firstListened = param::CompEnable;
// Caps the trail steps a single tick may run.
constexpr int kMaxStepsPerTick = 4096;

// The map's levels are in dB of the detector, shifted so the compressor's range sits on -50..0.
constexpr float kFeedOffsetDb = 29.1f;

bool differs(float a, float b) { return !(a == b); } // a NaN always differs

} // namespace

// Points stay NaN until the first feed, and the smoothed levels start at -100, below the shown
// range. The map listens to every listened parameter, so any change of them redraws it.
UIGainMap::UIGainMap(norix::UIContext& context, norix::Font&, norix::Client& client)
    : UIElement(context, norix::ElementFlags::rawLayer | norix::ElementFlags::animated),
      compEnable_(parameterAs<BoolParameter>(client, param::CompEnable)),
      threshold_(parameterAs<FloatParameter>(client, param::CompThreshold)),
      makeup_(parameterAs<FloatParameter>(client, param::Makeup)),
      ratio_(parameterAs<FloatParameter>(client, param::CompRatio)),
      expandEnable_(parameterAs<BoolParameter>(client, param::ExpandEnable))
{
    for (int i = 0; i < listenedCount; ++i)
        listened_[size_t(i)] = &client.parameter(firstListened + i);
    pointInputDb_.fill(kNaN);
    pointOutputDb_.fill(kNaN);
    smoothInputDb_.fill(-100.0f);
    smoothOutputDb_.fill(-100.0f);
    for (auto& trail : trails_)
        trail.fill({kNaN, kNaN});
    for (norix::Parameter* parameter : listened_)
        listenTo(*parameter, *this);
}

UIGainMap::~UIGainMap()
{
    // Closes any gesture a drag still held when the map goes away.
    gestures_.closeAll();
}

// --- Feed ---------------------------------------------------------------------------------------

void UIGainMap::takeFeedback(const FeedbackRecord& record)
{
    // The count is clamped to 0..maxBins, so a negative or oversized count never indexes past the
    // point arrays.
    const int32_t count = std::clamp(record.binCount, 0, int32_t(maxBins));
    feedBinCount_.exchange(count);
    feedMinHz_.exchange(record.minHz);
    feedMaxHz_.exchange(record.maxHz);
    feedListen_.exchange(record.listen);
    feedExpRelative_.exchange(record.expRelative);
    for (int j = 0; j < count; ++j) {
        const float level = record.compLevel[size_t(j)];
        const float gain = record.compGain[size_t(j)];
        // Input is the detector level; output is that level times the bin's gain. A zero level or
        // gain floors to -90.9.
        pointInputDb_[size_t(j)] = feedbackLevelDb(level) + kFeedOffsetDb;
        pointOutputDb_[size_t(j)] = feedbackLevelDb(level * gain) + kFeedOffsetDb;
    }
}

// --- Geometry -----------------------------------------------------------------------------------

float UIGainMap::mapX(float v) const
{
    // -50 lands on the left margin and 0 on the right margin. For example, -25 maps to the
    // horizontal middle of the plot area.
    const float m = plotMargin * layoutScale_;
    return m + (v + 50.0f) * (widthPx_ - 2.0f * m) / 50.0f;
}

float UIGainMap::mapY(float v) const
{
    const float m = plotMargin * layoutScale_;
    // Inverted axis: -50 sits at the bottom margin and 0 at the top margin.
    return (heightPx_ - m) - (v + 50.0f) * (heightPx_ - 2.0f * m) / 50.0f;
}

UIGainMap::Handles UIGainMap::handlePositions() const
{
    const float t = float(threshold_.value());
    const float r = float(ratio_.value());
    const float mk = float(makeup_.value());
    const float m = plotMargin * layoutScale_;
    // top is the curve's output at 0 dB input. With threshold -20, ratio 4 and makeup 0: -20 +
    // 20/4 = -15.
    const float top = t + (0.0f - t) / r + mk;
    // knee is the output at the threshold input.
    const float knee = t + mk;
    // A knee above 0 dB moves the threshold handle down the diagonal to output 0.1. For a knee of
    // 5 the shift is -4.9.
    const float adj = knee > 0.0f ? 0.1f - knee : 0.0f;
    Handles h{};
    h.thresholdX = mapX(t + adj);
    h.thresholdY = mapY(knee + adj);
    if (top > 0.0f) {
        // With makeup the curve crosses 0 dB. The handle goes to that input, t + r·(-knee). For t
        // -20, r 2, makeup 15: knee -5, d = 10, input -10, and output -5 + 10/2 = 0.
        const float d = -knee < 0.0f ? -knee : r * -knee;
        h.ratioX = mapX(t + d);
        h.ratioY = mapY(0.1f);
    } else {
        // Otherwise the ratio handle sits at the right margin, at the curve's top.
        h.ratioX = widthPx_ - m;
        h.ratioY = mapY(top);
    }
    h.makeupX = m;
    // The makeup handle sits on the left margin at output makeup - 50, where the curve meets the
    // -50 input.
    h.makeupY = mapY(mk - 50.0f);
    return h;
}

GainMapZone UIGainMap::hitTestHandles(float x, float y, bool rightButton) const
{
    const Handles h = handlePositions();
    // The nearest handle within 40 px (scaled) wins. On equal distance the earlier handle keeps
    // the hit, because the test is strict.
    float best = 40.0f * layoutScale_;
    GainMapZone result = GainMapZone::none;
    const auto consider = [&](float hx, float hy, GainMapZone zone) {
        const float d = std::hypot(hx - x, hy - y);
        if (d < best) {
            best = d;
            result = zone;
        }
    };
    // The right button turns the threshold handle into the combined threshold-and-ratio zone.
    consider(h.thresholdX, h.thresholdY, rightButton ? GainMapZone::thresholdAndRatio : GainMapZone::threshold);
    consider(h.ratioX, h.ratioY, GainMapZone::ratio);
    consider(h.makeupX, h.makeupY, GainMapZone::makeup);
    return result;
}

void UIGainMap::relayout()
{
    const norix::IntRect r = position();
    widthPx_ = float(r.width());
    heightPx_ = float(r.height());
    // Scale is relative to a width of 256 px. Trails restart because their stored pixel positions
    // belong to the old size.
    layoutScale_ = widthPx_ / 256.0f;
    trailFilled_ = 0;
    trailStepCount_ = 0;
}

// --- Trails -------------------------------------------------------------------------------------

void UIGainMap::stepAnimation(double dt, double)
{
    const bool on = compEnable_.value();
    (void)expandEnable_.value(); // read with the compressor switch; its state doesn't show here
    trailClock_ += dt;
    // This is the per-step smoothing factor exp(-trailStepSeconds / trailSmoothing). A step equal
    // to the smoothing time gives about 0.368, so each step moves about 63% toward the new point.
    const double k = std::exp(-1.0 / ((1.0 / double(trailStepSeconds)) * double(trailSmoothing)));
    const float kf = float(k - 1.0) + 1.0f;
    const int32_t count = feedBinCount_.load();
    const float minHz = feedMinHz_.load();
    const float maxHz = feedMaxHz_.load();
    const bool listen = feedListen_.load();
    const bool expRelative = feedExpRelative_.load();
    bool changed = false;
    int steps = 0;
    // Runs fixed steps and carries the leftover time into the next tick.
    while (trailClock_ > double(trailStepSeconds)) {
        if (++steps > kMaxStepsPerTick) { // a long stall: the trails restart from the newest points anyway
            trailClock_ = 0;
            break;
        }
        trailClock_ -= double(trailStepSeconds);
        changed |= updateTrails(count, minHz, maxHz, listen, expRelative, kf, on);
    }
    if (changed)
        invalidateAll(DrawLayer::raw);
}

bool UIGainMap::updateTrails(int32_t count, float minHz, float maxHz, bool listen, bool expRelative, float k,
                             bool on)
{
    // Switching the compressor off gives zero bins. That resets the trails once, and no new points
    // are added while it stays off.
    const int32_t n = on ? count : 0;
    const int32_t previousCount = shownBinCount_;
    // A change in bin count, frequency range, listen or relative flags restarts the trails, since
    // the old pixels belong to another set of bins. A NaN range value differs from itself, so it
    // restarts every step.
    if (n != shownBinCount_ || differs(minHz, shownMinHz_) || differs(maxHz, shownMaxHz_) ||
        listen != shownListen_ || expRelative != shownExpRelative_) {
        shownBinCount_ = n;
        shownMinHz_ = minHz;
        shownMaxHz_ = maxHz;
        shownListen_ = listen;
        shownExpRelative_ = expRelative;
        trailFilled_ = 0;
        trailStepCount_ = 0;
    }
    for (size_t i = 0; i < size_t(n); ++i) {
        // The first step after a restart takes the raw point, so the smoothing does not sweep in
        // from stale values.
        if (trailFilled_ == 0) {
            smoothInputDb_[i] = pointInputDb_[i];
            smoothOutputDb_[i] = pointOutputDb_[i];
        } else {
            smoothInputDb_[i] = pointInputDb_[i] * (1.0f - k) + smoothInputDb_[i] * k;
            smoothOutputDb_[i] = pointOutputDb_[i] * (1.0f - k) + smoothOutputDb_[i] * k;
        }
        const Point p{mapX(smoothInputDb_[i]), mapY(smoothOutputDb_[i])};
        // Each point is stored at head and at head + trailLength. This way trailLength consecutive
        // entries from any start are contiguous in the array.
        trails_[i][size_t(trailHead_)] = p;
        trails_[i][size_t(trailHead_ + trailLength)] = p;
    }
    // The head advances even with no bins.
    trailHead_ = (trailHead_ + 1) % trailLength;
    if (n != 0) {
        ++trailStepCount_;
        trailFilled_ = std::min(trailFilled_ + 1, int32_t(trailLength));
    }
    // True when bins exist or the count just changed, so a trail that vanished is redrawn once.
    return n != previousCount || n != 0;
}

// --- Gestures -----------------------------------------------------------------------------------

void UIGainMap::enableShownSection()
{
    // Any press on the map, even on empty space, switches the compressor on if it is off.
    if (!compEnable_.value())
        editOnce(compEnable_, true);
}

// A reset press may come while the map's own drag holds the gesture (a second button).
void UIGainMap::resetZoneParameter(GainMapZone zone)
{
    // Both threshold zones reset only the threshold. The held gesture set is passed so a parameter
    // this map's drag is moving is skipped.
    switch (zone) {
    case GainMapZone::threshold:
    case GainMapZone::thresholdAndRatio: editOnceUnlessHeld(threshold_, threshold_.defaultValue(), gestures_); break;
    case GainMapZone::ratio: editOnceUnlessHeld(ratio_, ratio_.defaultValue(), gestures_); break;
    case GainMapZone::makeup: editOnceUnlessHeld(makeup_, makeup_.defaultValue(), gestures_); break;
    default: break;
    }
}

// A plain press records the zone for dragBegan and is claimed only on a handle. Alt or a
// double-click resets that handle's parameter. It also claims the press as afterReset, for which
// dragBegan opens no gesture and dragMoved moves nothing.
bool UIGainMap::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    enableShownSection();
    const GainMapZone hit = hitTestHandles(float(x), float(y), button == PointerButton::right);
    if (!state.altDown && !isDoubleClick) {
        viewZone_ = hit;
        return hit != GainMapZone::none;
    }
    resetZoneParameter(hit);
    viewZone_ = GainMapZone::afterReset;
    return true;
}

void UIGainMap::dragBegan()
{
    zoneAtDragStart_ = viewZone_;
    switch (viewZone_) {
    case GainMapZone::threshold: gestures_.open(threshold_); break;
    case GainMapZone::ratio: gestures_.open(ratio_); break;
    case GainMapZone::thresholdAndRatio: {
        gestures_.open(threshold_);
        gestures_.open(ratio_);
        const float t = float(threshold_.value());
        // The curve top at the press; moveThresholdKeepingTop never raises the threshold above it.
        curveTopAtDragStart_ = t + (0.0f - t) / float(ratio_.value());
        break;
    }
    case GainMapZone::makeup: gestures_.open(makeup_); break;
    default: break;
    }
}

float UIGainMap::verticalDbPerPixel() const
{
    const float m = plotMargin * layoutScale_;
    // Converts pixels to dB over the plot height: a 200 px plot area gives 0.25 dB per pixel.
    return 50.0f / (heightPx_ - 2.0f * m);
}

void UIGainMap::moveThreshold(float dy, float speed, bool alt)
{
    const float base = alt ? float(threshold_.defaultValue()) : float(threshold_.value());
    // Dragging up raises the value. With Alt the base is the default on every move, so the value
    // sits at the default plus only this move's offset.
    threshold_.setFromEditor(base + dy * verticalDbPerPixel() * -0.66f * speed);
}

void UIGainMap::moveThresholdKeepingTop(float dy, float speed, bool alt)
{
    const float t = float(threshold_.value());
    const float topBefore = t + (0.0f - t) / float(ratio_.value());
    const float base = alt ? float(threshold_.defaultValue()) : t;
    // The cap keeps the threshold at or below the start top, and the 0.0001 floor keeps the
    // ratio's divisor positive.
    const float moved = std::min(base + dy * verticalDbPerPixel() * -0.66f * speed, curveTopAtDragStart_);
    threshold_.setFromEditor(moved);
    // Read back: the parameter may have limited the threshold to its range.
    const float applied = float(threshold_.value());
    // The ratio is chosen so the top stays put. With threshold -20 and ratio 4 the top is -15;
    // moving the threshold to -30 gives ratio 30/15 = 2, and -30 + 30/2 = -15.
    ratio_.setFromEditor((0.0f - applied) / std::max(0.0001f, topBefore - applied));
}

void UIGainMap::moveRatio(float dy, float speed, bool alt)
{
    const float t = float(threshold_.value());
    const float base = alt ? float(ratio_.defaultValue()) : float(ratio_.value());
    // The drag moves the curve top, then the ratio is solved from it. From threshold -20 and ratio
    // 4 (top -15), 10 px up at 0.25 dB/px and speed 1 gives a top of -13.35 and a ratio of
    // 20/6.65, about 3.0.
    const float top = (t + (0.0f - t) / base) + (-dy) * verticalDbPerPixel() * speed * 0.66f;
    ratio_.setFromEditor((0.0f - t) / std::max(0.000001f, top - t));
}

void UIGainMap::moveMakeup(float dy, float speed, bool alt)
{
    const float base = alt ? float(makeup_.defaultValue()) : float(makeup_.value());
    // Makeup moves 0.1 dB per pixel times speed, independent of the plot's dB scale.
    makeup_.setFromEditor(base + dy * speed * -0.1f);
}

void UIGainMap::dragMoved(int32_t x, int32_t y, int32_t, int32_t dy, const MouseState& state)
{
    pointerX_ = x;
    pointerY_ = y;
    // Ctrl or Shift gives a tenth of the normal speed.
    float speed = dragSpeed / layoutScale_;
    if (state.ctrlDown || state.shiftDown)
        speed *= 0.1f;
    const float move = float(dy);
    // Only parameters whose gesture this drag holds are written.
    switch (viewZone_) {
    case GainMapZone::threshold:
        if (gestures_.contains(threshold_))
            moveThreshold(move, speed, state.altDown);
        break;
    case GainMapZone::thresholdAndRatio:
        if (gestures_.contains(threshold_) && gestures_.contains(ratio_))
            moveThresholdKeepingTop(move, speed, state.altDown);
        break;
    case GainMapZone::ratio:
        if (gestures_.contains(ratio_))
            moveRatio(move, speed, state.altDown);
        break;
    case GainMapZone::makeup:
        if (gestures_.contains(makeup_))
            moveMakeup(move, speed, state.altDown);
        break;
    default: break;
    }
}

void UIGainMap::dragEnded()
{
    gestures_.closeAll();
    // Clears the zone so moves after release edit nothing until the next press.
    viewZone_ = GainMapZone::none;
}

void UIGainMap::mouseMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState&)
{
    pointerX_ = x;
    pointerY_ = y;
    invalidateAll(DrawLayer::raw);
}

void UIGainMap::pointerLeft()
{
    pointerX_ = noPointer;
    pointerY_ = noPointer;
    invalidateAll(DrawLayer::raw);
}

// --- Listener -----------------------------------------------------------------------------------

void UIGainMap::parameterValueChanged(norix::Parameter&) { invalidateAll(DrawLayer::raw); }
// Starting an edit needs no redraw; the value changes and the end of the edit redraw.
void UIGainMap::parameterEditBegan(norix::Parameter&) {}
void UIGainMap::parameterEditEnded(norix::Parameter&) { invalidateAll(DrawLayer::raw); }

} // namespace zarn
