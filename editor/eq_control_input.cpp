// UIEQControl: pointer, wheel and key input. Every band edit acts on the selection of both EQs.
#include "editor/eq_control.h"

#include "gui/ui_context.h"

#include <algorithm>
#include <cmath>

namespace zarn {

using norix::DrawLayer;
using norix::KeyCode;
using norix::MouseState;
using norix::PointerButton;

// Records the pointer position and Ctrl state. followControlKey compares against ctrlHeld_, so a
// key event repeating the state already stored here does not redraw.
void UIEQControl::storePointer(int32_t x, int32_t y, bool ctrl)
{
    pointerX_ = x;
    pointerY_ = y;
    ctrlHeld_ = ctrl;
}

// With Shift the band joins the selection; without Shift it replaces it. A press on an already
// selected band leaves a multi-band selection intact, so the drag that follows moves all of those
// bands.
void UIEQControl::selectBand(Band& band, bool shift)
{
    if (band.selected)
        return; // an already selected band keeps the whole selection
    if (!shift)
        clearSelection();
    band.selected = true;
}

// Tests run in a fixed order: action zones first, then a band within reach, then band creation,
// and finally a rubber band. Both controls re-read their bands from the parameters first, so hit
// tests see edits made elsewhere.
bool UIEQControl::mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    storePointer(x, y, state.ctrlDown);
    // Taken before the press changes any state.
    tooltipWasVisible_ = tooltipVisible_;
    syncBandsFromParameters();
    if (otherEq_)
        otherEq_->syncBandsFromParameters();

    if (const EqZone zone = zoneAt(x, y); zone != EqZone::none) {
        // A zone press acts only on an existing selection and only while no gesture runs here or
        // in the other control. Returning false leaves the press unclaimed.
        if (!hasSelectedBand() || gestureState_ != EqGestureState::idle || otherIsDragged())
            return false;
        return pressZone(zone);
    }
    const float s = layoutScale_;
    // The hit radius scales with the layout: at layoutScale_ 2 a band is hit within 20 px.
    if (const int hit = bandNear(float(x), float(y), 10.0f * s); hit >= 0)
        return pressBand(bands_[size_t(hit)], button, isDoubleClick, state);

    float distance = 0;
    nearestCurveColumn(float(x), float(y), distance);
    // The curve counts only when no band lies within 18 px. This wider radius stops a press just
    // outside a band's 10 px hit radius from creating a second band on top of it.
    const bool onCurve = distance < 10.0f * s && bandNear(float(x), float(y), 18.0f * s) < 0;
    const bool sideButton = button == PointerButton::right || button == PointerButton::middle;
    // Ctrl with the left button, a press on the curve, or a double-click creates a band. A right
    // or middle press that matches none of these falls through to the unclaimed return below.
    if ((state.ctrlDown && !sideButton) || onCurve || isDoubleClick)
        return createBand(float(x), float(y), button, state.shiftDown);
    if (sideButton)
        return false;
    // A plain left press in empty space starts a rubber band. Start and end are equal, so a click
    // without movement gives an empty box: finishRubberBand's half-open test then selects nothing,
    // and a non-additive click clears the selection.
    ensureSectionEnabled();
    rubberStartX_ = rubberEndX_ = float(x);
    rubberStartY_ = rubberEndY_ = float(y);
    gestureState_ = EqGestureState::rubberBand;
    rubberBandAdditive_ = state.shiftDown;
    return true;
}

bool UIEQControl::pressZone(EqZone zone)
{
    // Each zone leaves a non-idle gesture state. That blocks further zone presses until dragEnded
    // sets idle again. Delete and copy act at once on the press, and the drag that follows changes
    // nothing.
    switch (zone) {
    case EqZone::deleteBands:
        ensureSectionEnabled();
        removeSelectedBandsOfBoth();
        gestureState_ = EqGestureState::deleteZone;
        break;
    case EqZone::copyBands:
        copySelectionToOtherEq();
        gestureState_ = EqGestureState::copyZone;
        break;
    case EqZone::scaleGains:
        ensureSectionEnabled();
        gestureState_ = EqGestureState::gainScale;
        gainScaleFactor_ = 1.0f;
        forEachSelectedBandOfBoth([&](Band& b, UIEQControl&) {
            // Only bands whose gain gesture opened get a start gain. scaleGains writes only gains
            // that gestures_ contains.
            if (gestures_.open(*b.gainParam))
                b.dragStartGain = b.gainDb;
        });
        break;
    // Not reached from mouseDown, which filters out none; returns without redrawing.
    case EqZone::none: return false;
    }
    invalidateAll(DrawLayer::raw);
    return true;
}

bool UIEQControl::pressBand(Band& band, PointerButton button, bool isDoubleClick, const MouseState& state)
{
    // Alt deletes. If the band was already selected, selectBand keeps the selection, so Alt-click
    // removes every selected band of both controls, not just this one.
    if (state.altDown) {
        selectBand(band, state.shiftDown);
        ensureSectionEnabled();
        removeSelectedBandsOfBoth();
        gestureState_ = EqGestureState::altDelete;
        invalidateAll(DrawLayer::raw);
        return true;
    }
    // A double-click runs the same action as the D key on the selection, then still goes on into a
    // band drag.
    if (isDoubleClick) {
        ensureSectionEnabled();
        selectBand(band, state.shiftDown);
        toggleSelectedBands();
        rightButtonDrag_ = false;
    } else {
        // A middle press on a band is left unclaimed.
        if (button == PointerButton::middle)
            return false;
        ensureSectionEnabled();
        // In a right-button drag dragBands leaves the frequency alone and moves only gain or
        // width.
        rightButtonDrag_ = button == PointerButton::right;
        selectBand(band, state.shiftDown);
    }
    gestureState_ = EqGestureState::bandDrag;
    openBandDragGestures();
    invalidateAll(DrawLayer::raw);
    return true;
}

void UIEQControl::openBandDragGestures()
{
    // A press here while the other control drags ends that drag right after: the gestures both
    // would hold continue here instead of being opened a second time.
    EditGestureSet& owner = otherEq_ ? otherEq_->gestures_ : gestures_;
    // Every gesture goes into this control's gestures_, including those for the other control's
    // bands. dragBands and mouseWheel therefore test membership here only.
    forEachSelectedBandOfBoth([&](Band& b, UIEQControl&) {
        gestures_.openOrTakeOver(*b.frequencyParam, owner);
        gestures_.openOrTakeOver(*b.gainParam, owner);
        gestures_.openOrTakeOver(*b.bandwidthParam, owner);
    });
}

bool UIEQControl::createBand(float x, float y, PointerButton button, bool shift)
{
    const float s = layoutScale_;
    float distance = 0;
    const int column = nearestCurveColumn(x, y, distance);
    // Same curve test as mouseDown; when it holds, the new band snaps onto the nearest drawn curve
    // sample instead of the raw pointer position.
    if (distance < 10.0f * s && bandNear(x, y, 18.0f * s) < 0) {
        x = curveX_[size_t(column)];
        y = curveY_[size_t(column)];
    }
    // The first invisible slot is reused. With all slots visible the press is refused with a
    // message and nothing changes.
    const auto free = std::find_if(bands_.begin(), bands_.end(), [](const Band& b) { return !b.visible; });
    if (free == bands_.end()) {
        flash(noFreeBandMessage);
        return false;
    }
    ensureSectionEnabled();
    if (!shift)
        clearSelection();
    free->selected = true;
    editOnce(*free->enableParam, true);
    free->enabled = true;
    // Gestures open after the band is selected, so the new band is among them. They open before
    // its values are set, so those writes fall inside the drag.
    openBandDragGestures();
    free->frequencyParam->setFromEditor(frequencyAtX(x));
    free->gainParam->setFromEditor(gainAtY(y));
    free->bandwidthParam->setFromEditor(defaultBandwidth_);
    gestureState_ = EqGestureState::bandDrag;
    rightButtonDrag_ = button == PointerButton::right;
    editOnce(*free->visibleParam, true);
    free->visible = true;
    // Re-reads the written parameters into the band fields that the first dragBands call starts
    // from.
    syncBandsFromParameters();
    invalidateAll(DrawLayer::raw);
    return true;
}

// dragEnded acts on this saved state, because gestureState_ can be reset before the drag ends.
void UIEQControl::dragBegan() { gestureAtDragStart_ = gestureState_; }

void UIEQControl::dragMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state)
{
    storePointer(x, y, state.ctrlDown);
    syncBandsFromParameters();
    if (otherEq_)
        otherEq_->syncBandsFromParameters();
    // Shift makes drag steps a tenth as large; mouseWheel applies the same factor.
    const float fine = state.shiftDown ? 0.1f : 1.0f;
    switch (gestureState_) {
    case EqGestureState::bandDrag: dragBands(float(dx), float(dy), fine, state.ctrlDown); break;
    case EqGestureState::gainScale: scaleGains(float(dy), fine); break;
    case EqGestureState::rubberBand:
        rubberEndX_ += float(dx);
        rubberEndY_ += float(dy);
        invalidateAll(DrawLayer::raw);
        break;
    // Delete, copy and Alt-delete states ignore movement.
    default: break;
    }
}

// Bands move in this control's geometry, also those of the other control; gains of the other
// control move by its share of the compressor's ratio. Only bands whose gestures this drag holds
// are written.
void UIEQControl::dragBands(float dx, float dy, float fine, bool ctrl)
{
    // Pixel deltas are divided by layoutScale_, so a drag across the same share of the control
    // moves bands equally at any size. At scale 2, 10 px counts like 5 px at scale 1.
    const float v = dragSpeed * fine / layoutScale_;
    forEachSelectedBandOfBoth([&](Band& b, UIEQControl& owner) {
        // The frequency gesture stands for the whole band; gain and width are written without
        // their own membership test.
        if (!gestures_.contains(*b.frequencyParam))
            return;
        if (!rightButtonDrag_)
            b.frequencyParam->setFromEditor(frequencyAtX(mapX(b.frequencyHz) + v * dx));
        if (ctrl) {
            // With Ctrl, dy adds straight to the bandwidth value, so dragging down (positive dy)
            // increases it.
            b.bandwidthParam->setFromEditor(b.bandwidth + v * dy);
        } else {
            const float k = &owner == this ? 1.0f : ratioScale_;
            b.gainParam->setFromEditor(gainAtY(mapY(b.gainDb) + v * k * dy));
        }
    });
}

void UIEQControl::scaleGains(float dy, float fine)
{
    // Dragging up grows the factor. With dragSpeed, fine and layoutScale_ at 1, dy = -10 adds 0.2,
    // so 1.0 becomes 1.2. The clamp to -2..2 allows gains to invert. Each gain is the start gain
    // times the factor, so the effect is measured from the press, not accumulated per move.
    gainScaleFactor_ = std::clamp(gainScaleFactor_ + dy * fine * -0.02f * dragSpeed / layoutScale_, -2.0f, 2.0f);
    forEachSelectedBandOfBoth([&](Band& b, UIEQControl&) {
        if (gestures_.contains(*b.gainParam))
            b.gainParam->setFromEditor(b.dragStartGain * gainScaleFactor_);
    });
    invalidateAll(DrawLayer::raw);
}

void UIEQControl::dragEnded()
{
    hoverTime_ = 0;
    // Gestures close before the rubber band is resolved, and the state goes back to idle last.
    // This re-opens zone presses and the M key.
    gestures_.closeAll();
    switch (gestureAtDragStart_) {
    case EqGestureState::gainScale: gainScaleFactor_ = 1.0f; break;
    case EqGestureState::rubberBand: finishRubberBand(); break;
    default: break;
    }
    rightButtonDrag_ = false;
    gestureState_ = EqGestureState::idle;
    gestureAtDragStart_ = EqGestureState::idle;
    invalidateAll(DrawLayer::raw);
}

void UIEQControl::finishRubberBand()
{
    // Corners are ordered so a drag in any direction gives the same box.
    const float x0 = std::min(rubberStartX_, rubberEndX_), x1 = std::max(rubberStartX_, rubberEndX_);
    const float y0 = std::min(rubberStartY_, rubberEndY_), y1 = std::max(rubberStartY_, rubberEndY_);
    bool selectedAny = false;
    for (Band& b : bands_) {
        // A non-additive rubber band clears every band, also those outside the box.
        if (!rubberBandAdditive_)
            b.selected = false;
        // Hidden bands are never picked. Disabled bands are picked only when Shift made the
        // selection additive.
        if (!b.visible || !(b.enabled || rubberBandAdditive_))
            continue;
        const float x = mapX(b.frequencyHz), y = mapY(b.gainDb);
        // The box is half-open, so a zero-width or zero-height box contains no band.
        if (x >= x0 && x < x1 && y >= y0 && y < y1) {
            b.selected = true;
            selectedAny = true;
        }
    }
    // The other control's selection is cleared only when this box caught nothing here and the
    // selection was not additive.
    if (!selectedAny && otherEq_) {
        if (!rubberBandAdditive_)
            for (Band& b : otherEq_->bands_)
                b.selected = false;
        otherEq_->invalidateAll(DrawLayer::raw);
    }
}

bool UIEQControl::mouseWheel(int32_t x, int32_t y, int32_t, int32_t dy, const MouseState& state)
{
    // Every wheel event sets the reset flag, whether or not a band changes.
    tooltipReset_.exchange(1);
    storePointer(x, y, state.ctrlDown);
    syncBandsFromParameters();
    if (otherEq_)
        otherEq_->syncBandsFromParameters();
    // One notch with dy = -1 adds wheelStep to the width; Shift makes it a tenth.
    const float delta = -float(dy) * wheelStep * (state.shiftDown ? 0.1f : 1.0f);
    // During a band drag the wheel widens only bands whose gesture the drag holds. In other busy
    // states it does nothing.
    if (gestureState_ == EqGestureState::bandDrag) {
        forEachSelectedBandOfBoth([&](Band& b, UIEQControl&) {
            if (gestures_.contains(*b.bandwidthParam))
                b.bandwidthParam->setFromEditor(b.bandwidth + delta);
        });
    } else if (gestureState_ == EqGestureState::idle) {
        const int hit = bandNear(float(x), float(y), 10.0f * layoutScale_);
        if (hit >= 0 || hasSelectedBand()) {
            ensureSectionEnabled();
            // The band under the pointer and the selection, each once; a band the other control
            // drags changes inside that drag's gesture.
            EditGestureSet wheelGestures;
            const auto widen = [&](Band& b) {
                // The band under the pointer may also be selected; this skip stops it from
                // widening twice.
                if (wheelGestures.contains(*b.bandwidthParam))
                    return;
                if (otherEq_ && otherEq_->gestures_.contains(*b.bandwidthParam)) {
                    b.bandwidthParam->setFromEditor(b.bandwidth + delta);
                    return;
                }
                if (wheelGestures.open(*b.bandwidthParam))
                    b.bandwidthParam->setFromEditor(b.bandwidth + delta);
            };
            if (hit >= 0)
                widen(bands_[size_t(hit)]);
            // Covers the other control's selected bands as well.
            forEachSelectedBandOfBoth([&](Band& b, UIEQControl&) { widen(b); });
        }
    }
    // The wheel is claimed even when no band changed.
    return true;
}

void UIEQControl::mouseMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState& state)
{
    storePointer(x, y, state.ctrlDown);
    invalidateAll(DrawLayer::raw);
}

void UIEQControl::pointerLeft()
{
    storePointer(noPointer, noPointer, false);
    invalidateAll(DrawLayer::raw);
}

void UIEQControl::focusLost()
{
    // Focus moving to the other control keeps the shared selection. Any other focus loss clears
    // the selections of both controls and redraws both.
    if (otherEq_ && context().focused == otherEq_)
        return;
    forEachBandOfBoth([](Band& b, UIEQControl&) { b.selected = false; });
    invalidateAll(DrawLayer::raw);
    if (otherEq_)
        otherEq_->invalidateAll(DrawLayer::raw);
}

// The Ctrl key switches the value label between gain and width the moment it goes down or up,
// without waiting for the pointer to move. Never consumed: the other control and the host see it too.
void UIEQControl::followControlKey(bool down)
{
    // Repeated key events with the same state cause no redraw.
    if (ctrlHeld_ == down)
        return;
    ctrlHeld_ = down;
    invalidateAll(DrawLayer::raw);
}

bool UIEQControl::keyReleased(KeyCode key)
{
    if (key == KeyCode::control)
        followControlKey(false);
    // Key releases are never consumed.
    return false;
}

bool UIEQControl::keyPressed(KeyCode key)
{
    if (key == KeyCode::control) {
        followControlKey(true);
        return false;
    }
    // While this control is dragged, every key except Ctrl is ignored and passed on.
    if (context().dragged == this)
        return false;
    syncBandsFromParameters();
    if (otherEq_)
        otherEq_->syncBandsFromParameters();
    // Both letter cases trigger the same action.
    if (key == norix::lowerLetterKey('d') || key == norix::upperLetterKey('D')) {
        toggleSelectedBands();
        return true;
    }
    if (key == norix::lowerLetterKey('m') || key == norix::upperLetterKey('M')) {
        // Same conditions as the copy zone press: only when idle, with a selection, and with the
        // other control not dragging.
        if (gestureState_ != EqGestureState::idle || !hasSelectedBand() || otherIsDragged())
            return false;
        copySelectionToOtherEq();
        return true;
    }
    switch (key) {
    // Backspace and Delete remove the selected bands of both controls.
    case KeyCode::backspace:
    case KeyCode::deleteKey:
        ensureSectionEnabled();
        removeSelectedBandsOfBoth();
        invalidateAll(DrawLayer::raw);
        return true;
    case KeyCode::escape:
        clearSelection();
        invalidateAll(DrawLayer::raw);
        return true;
    default: return false;
    }
}

} // namespace zarn
