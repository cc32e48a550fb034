/*
 * Keeps a one-line status text built from parameter changes made inside that parameter's edit
 * gesture, plus a timed flash message shown over it. Gesture callbacks set per-parameter atomic
 * flags. parameterValueChanged checks its flag, then, under lock_, rebuilds the line and restarts
 * the visibility timer. stepAnimation advances both timers and invalidates only when what is shown
 * changes. drawRawLayer copies the shown text out under lock_, then measures, fits and draws it
 * under the font's lock.
 */
#include "gui/ui_global_hint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace norix {

// editing_ holds one flag per listed parameter, indexed like parameters_.
UIGlobalHint::UIGlobalHint(UIContext& context, std::span<Parameter* const> parameters, Font& font)
    : UIElement(context, ElementFlags::rawLayer | ElementFlags::animated),
      parameters_(parameters.begin(), parameters.end()),
      editing_(std::make_unique<std::atomic<uint8_t>[]>(parameters.size())),
      font_(font)
{
    lock_.ensureCreated();
    // Only host-automatable parameters are listened to, so the others never set a flag or change
    // the line.
    for (Parameter* p : parameters_)
        if (p->isHostAutomatable())
            listenTo(*p, *this);
}

int32_t UIGlobalHint::indexOf(const Parameter& parameter) const
{
    const auto found = std::find(parameters_.begin(), parameters_.end(), &parameter);
    // A parameter listed twice resolves to its first position; an unlisted one gives -1.
    return found == parameters_.end() ? -1 : int32_t(found - parameters_.begin());
}

void UIGlobalHint::parameterEditBegan(Parameter& parameter)
{
    if (const int32_t i = indexOf(parameter); i >= 0)
        editing_[i].exchange(1);
}

void UIGlobalHint::parameterEditEnded(Parameter& parameter)
{
    if (const int32_t i = indexOf(parameter); i >= 0)
        editing_[i].exchange(0);
}

void UIGlobalHint::parameterValueChanged(Parameter& parameter)
{
    const int32_t i = indexOf(parameter);
    // Changes outside a gesture return before taking the lock, so they neither alter the line nor
    // restart the timer.
    if (i < 0 || editing_[i].load() == 0)
        return;
    LazyMutexLock guard(lock_);
    lineChanged_ = true;
    sinceLastChange_ = 0.0;
    // Editing A (index 2) and then B (index 5) makes lastIndex_ 5, previousIndex_ 2 and other 2.
    // Further changes of B keep other at 2, giving "B = …   A = …".
    int32_t other = previousIndex_;
    if (i != lastIndex_) {
        other = lastIndex_;
        previousIndex_ = lastIndex_;
        lastIndex_ = i;
    }
    composeLine(parameter, other);
}

void UIGlobalHint::composeLine(Parameter& changed, int32_t other)
{
    char value[textCapacity], otherValue[textCapacity];
    changed.formatCurrentForHost(value, sizeof(value));
    const std::string_view name = changed.displayName(), unit = changed.unitLabel();
    int written;
    // The second group appears only while that parameter's gesture is still open.
    if (other >= 0 && editing_[other].load() == 1) {
        const Parameter& o = *parameters_[size_t(other)];
        o.formatCurrentForHost(otherValue, sizeof(otherValue));
        written = std::snprintf(line_, sizeof(line_), "%.*s = %s%.*s   %.*s = %s%.*s", int(name.size()), name.data(),
                                value, int(unit.size()), unit.data(), int(o.displayName().size()),
                                o.displayName().data(), otherValue, int(o.unitLabel().size()), o.unitLabel().data());
    } else {
        written = std::snprintf(line_, sizeof(line_), "%.*s = %s%.*s", int(name.size()), name.data(), value,
                                int(unit.size()), unit.data());
    }
    line_[sizeof(line_) - 1] = '\0';
    // snprintf returns the untruncated length, so it is capped at 255 characters; a negative
    // result gives an empty line.
    lineLength_ = written < 0 ? 0 : std::min(size_t(written), sizeof(line_) - 1);
}

void UIGlobalHint::flashMessage(std::string_view text, int32_t milliseconds)
{
    {
        LazyMutexLock guard(lock_);
        // flash_ holds no terminator; flashLength_ alone marks its end.
        flashLength_ = std::min(text.size(), textCapacity);
        std::memcpy(flash_, text.data(), flashLength_);
        flashRemaining_ = double(milliseconds) * 0.001;
        // A non-positive time stores the text but does not show it.
        flashing_ = milliseconds > 0;
    }
    invalidateAll(DrawLayer::own);
}

void UIGlobalHint::stepAnimation(double dt, double)
{
    bool repaint;
    {
        LazyMutexLock guard(lock_);
        repaint = lineChanged_;
        lineChanged_ = false;
        // sinceLastChange_ starts at infinity, so the line stays hidden until the first gesture
        // change.
        const bool visible = visibleSeconds > sinceLastChange_;
        repaint = repaint || visible != lineVisible_;
        lineVisible_ = visible;
        if (flashRemaining_ > 0.0) {
            const float remaining = float(flashRemaining_) - float(dt);
            flashRemaining_ = std::max(0.0f, remaining);
            flashing_ = remaining > 0.0f;
            // The frame in which the flash runs out repaints, so the line shows again.
            repaint = repaint || remaining <= 0.0f;
        }
        // The time advances after the test, so the step right after a change sees 0 and shows the
        // line.
        sinceLastChange_ += dt;
    }
    if (repaint)
        invalidateAll(DrawLayer::own);
}

UIGlobalHint::Shown UIGlobalHint::currentlyShown() const
{
    Shown shown;
    // A flash hides the line while it lasts.
    if (flashing_) {
        shown.length = flashLength_;
        std::memcpy(shown.text, flash_, flashLength_);
        shown.color = flashColor;
    } else if (lineVisible_) {
        shown.length = lineLength_;
        std::memcpy(shown.text, line_, lineLength_);
        shown.color = textColor;
    }
    return shown;
}

std::string UIGlobalHint::shownText() const
{
    LazyMutexLock guard(lock_);
    const Shown shown = currentlyShown();
    return {shown.text, shown.length};
}

bool UIGlobalHint::flashing() const
{
    LazyMutexLock guard(lock_);
    return flashing_;
}

bool UIGlobalHint::lineVisible() const
{
    LazyMutexLock guard(lock_);
    return lineVisible_;
}

void UIGlobalHint::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    Shown shown;
    {
        LazyMutexLock guard(lock_);
        shown = currentlyShown();
    }
    if (shown.length == 0)
        return;
    const std::string_view text(shown.text, shown.length);
    const IntRect p = position();
    // The anchor in element coordinates, split into whole pixels and the sub-pixel rest, so that
    // every dirty rectangle places the glyphs at exactly the same pixels.
    const float anchorX = float(p.width()) / 2.0f + textOffsetX, anchorY = float(p.height()) / 2.0f + textOffsetY;
    // Non-finite or huge anchors are rejected before being converted to whole pixels.
    if (!(std::fabs(anchorX) < 1.0e6f) || !(std::fabs(anchorY) < 1.0e6f))
        return;
    const float wholeX = std::floor(anchorX), wholeY = std::floor(anchorY);
    LazyMutexLock fontGuard(font_.lock());
    const FittedText fitted = fitTextLocked(text);
    for (const IntRect& r : dirtyRects) {
        GlyphPainter painter;
        // The anchor is moved into the cropped target's coordinates, and the measured box is
        // centred on it horizontally.
        painter.offsetX = int32_t(wholeX) - r.minX - (fitted.box.minX + fitted.box.maxX) / 2;
        painter.offsetY = int32_t(wholeY) - r.minY;
        painter.font = &font_;
        painter.target = rawMap.cropped(r);
        painter.clip = painter.target.bounds();
        painter.color = shown.color;
        font_.forEachGlyph(anchorX - wholeX, anchorY - wholeY, fitted.letterSpacing, fitted.size, text, painter);
    }
}

UIGlobalHint::FittedText UIGlobalHint::fitTextLocked(std::string_view text) const
{
    const auto measured = [&](float size, float spacing) {
        GlyphMeasure measure;
        font_.forEachGlyph(0, 0, spacing, size, text, measure);
        return FittedText{size, spacing, measure.box};
    };
    FittedText fitted = measured(textSize, letterSpacing);
    // Glyphs snap to whole pixels, so a width does not shrink exactly with the size: scale by the
    // overshoot, then step down until the text fits (a few steps at most).
    const float room = float(position().width()) - 2.0f * sidePadding;
    // Example: with room 196 and a width of 245, the factor 0.8 gives size 12. If snapping leaves
    // the width at 198, the next factor is capped at 0.98. The cap shrinks each pass by at least
    // 2%; eight passes at most.
    for (int attempt = 0; attempt < 8 && room > 0.0f && float(fitted.box.width()) > room; ++attempt) {
        const float factor = std::min(room / float(fitted.box.width()), 0.98f);
        fitted = measured(fitted.size * factor, fitted.letterSpacing * factor);
    }
    return fitted;
}

} // namespace norix
