/*
 * Shows one parameter's formatted value and unit in a PBR panel while an edit gesture is open. The
 * listener callbacks may come from any thread and only set the atomic flags editing_, began_ and
 * changed_. stepAnimation on the UI thread consumes these flags, recomposes the text into
 * textBuffer_ when needed, and moves visibility_ in or out by the hold timer. drawBuffered turns
 * visibility_ into a rising box, a growing panel and the text, which drawText lays out under the
 * font's lock.
 */
#include "gui/ui_param_hint.h"

#include "graphics/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace norix {

namespace {

ColorRGBA8 mixRounded(ColorRGBA8 from, ColorRGBA8 to, float t)
{
    // Rounds each channel to nearest: at t = 0.5 between 90 and 245 it gives trunc(167.5 + 0.5) =
    // 168.
    auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(float(a) * (1.0f - t) + float(b) * t + 0.5f); };
    return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
}

} // namespace

UIParamHint::UIParamHint(UIContext& context, Font& font, Parameter& parameter)
    : UIBufferedElementPBR(context, ElementFlags::pbrLayer | ElementFlags::animated), parameter_(parameter), font_(font)
{
    listenTo(parameter_, *this);
}

void UIParamHint::parameterValueChanged(Parameter&)
{
    // Only marks the text stale. stepAnimation clears the flag without recomposing unless a
    // gesture is seen.
    changed_.exchange(true);
}

void UIParamHint::parameterEditBegan(Parameter&)
{
    editing_.store(true);
    // began_ survives a gesture that closes before the next step, so even a brief gesture shows
    // the hint. changed_ makes that step compose the text from the current value.
    began_.store(true);
    changed_.exchange(true);
}

void UIParamHint::parameterEditEnded(Parameter&)
{
    editing_.store(false);
}

std::string_view UIParamHint::composeHintText()
{
    parameter_.formatCurrentForHost(textBuffer_, valueCapacity);
    // Bounding strnlen at valueCapacity - 1 keeps the length at most 127 even if the formatter
    // left no terminator, so the space lands at index 127 at most.
    size_t length = strnlen(textBuffer_, valueCapacity - 1);
    textBuffer_[length++] = ' ';
    const std::string_view unit = parameter_.unitLabel();
    // textCapacity - 1 - length reserves room for the terminator. With a 127-character value plus
    // the space, length is 128 and up to 127 unit characters fit.
    const size_t copied = std::min(unit.size(), textCapacity - 1 - length);
    std::memcpy(textBuffer_ + length, unit.data(), copied);
    length += copied;
    textBuffer_[length] = '\0';
    textLength_ = length;
    return hintText();
}

void UIParamHint::stepAnimation(double dt, double)
{
    // The compare-exchange reads and clears changed_ in one atomic step. A change notified after
    // it is kept for the next step.
    bool expected = true;
    const bool changed = changed_.compare_exchange_strong(expected, false);
    // A gesture that opened and closed since the last step counts as seen by this step.
    const bool editing = began_.exchange(false) || editing_.load();
    bool recomposed = false;
    // Each step that sees the gesture restarts the hold timer; the text is recomposed only when a
    // change was flagged.
    if (editing) {
        timeSinceEdit_ = 0.0;
        if (changed) {
            composeHintText();
            recomposed = true;
        }
    }
    bool moved = false;
    // timeSinceEdit_ starts at infinity, so a hint that has never been edited stays hidden. The
    // fade-in adds dt / fadeInTime per step: with dt = 0.05 and 0.15 s, about three steps reach 1.
    if (timeSinceEdit_ < holdTime) {
        if (visibility_ < 1.0f) {
            visibility_ = float(std::min(1.0, double(visibility_) + dt / fadeInTime));
            moved = true;
        }
    } else if (visibility_ > 0.0f) {
        visibility_ = float(std::max(0.0, double(visibility_) - dt / fadeOutTime));
        moved = true;
    }
    if (moved || recomposed)
        invalidateAll(DrawLayer::own);
    // Advancing after the check makes the step that saw the gesture count as zero elapsed time, so
    // the hold runs holdTime past it.
    timeSinceEdit_ += dt;
}

void UIParamHint::drawBuffered(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                               const ImageView<ColorRGBA8>& material, const ImageView<ColorL8>& diffuseOpacity,
                               const ImageView<ColorL8>& depthOpacity, const ImageView<ColorL8>& materialOpacity)
{
    const float W = float(diffuse.width), H = float(diffuse.height);
    // a covers the first half of visibility and b the second: at t = 0.25, a = 0.5 and b = 0; at t
    // = 0.75, a = 1 and b = 0.5.
    const float a = std::min(1.0f, 2.0f * visibility_), b = std::max(0.0f, 2.0f * visibility_ - 1.0f);
    const float top = H * (1.0f - a);
    // The material shade covers only the band above the box, from 0 down to top, at shadeAlpha.
    fillRectFloatRGBA8(material, 0.0f, 0.0f, W, top, shadeMaterial, shadeAlpha);
    const ColorL8 opacity{uint8_t(a * 255.0f + 0.5f)};
    fillView(diffuseOpacity, opacity);
    fillView(depthOpacity, opacity);
    fillView(materialOpacity, opacity);
    // At visibility 0, top equals H, so only the shade and the zero opacities are written.
    if (diffuse.width <= 0 || top >= H)
        return;
    fillRectFloatL16(depth, 0.0f, top, W, H, ColorL16{0}, 1.0f);
    fillRectFloatRGBA8(diffuse, 0.0f, top, W, H, boxDiffuse, 1.0f);

    // At b = 0.5, s = 0.9, so with W = 100 the margin mx is 5 and the panel spans x 5 to 95.
    const float s = 0.8f + 0.2f * b;
    const float mx = (W - s * W) / 2.0f, my = (H - s * H) / 2.0f;
    // y1 is clamped to the box top so the panel never draws above the rising box.
    const float x1 = mx, x2 = W - mx, y1 = std::max(my, top), y2 = H - my;
    const IntRect panel = IntRect{int32_t(x1 + 0.5f), int32_t(y1 + 0.5f), int32_t(x2 + 0.5f), int32_t(y2 + 0.5f)}
                              .intersected(diffuse.bounds());
    // panel is the rounded pixel rectangle that crops the text target; the fills themselves take
    // the float edges.
    if (!(x1 < x2 && y1 < y2) || panel.empty())
        return;
    fillRectFloatL16(depth, x1, y1, x2, y2,
                     ColorL16{uint16_t(float(panelDepthStart) + float(panelDepthEnd - panelDepthStart) * b)}, 1.0f);
    fillRectFloatRGBA8(material, x1, y1, x2, y2, panelMaterial, 1.0f);
    fillRectFloatRGBA8(diffuse, x1, y1, x2, y2, mixRounded(panelDiffuseStart, panelDiffuseEnd, b), 1.0f);
    drawText(diffuse.cropped(panel), W - 2.0f * mx, H - 2.0f * my, s, b);
}

void UIParamHint::drawText(const ImageView<ColorRGBA8>& panel, float fullWidth, float fullHeight, float scale, float b)
{
    const float size = scale * textSize;
    // Centred on the whole panel, whose lower part is all that shows while the box rises.
    const float tx = float(panel.width) - fullWidth / 2.0f;
    const float ty = float(panel.height) - fullHeight / 2.0f + font_.xHeightPixels(size) / 2.0f;
    const std::string_view text = hintText();
    // The font is shared, so its lock is held across both passes: measuring the glyph box, then
    // painting.
    LazyMutexLock lock(font_.lock());
    GlyphMeasure measure;
    font_.forEachGlyph(0.0f, 0.0f, 0.0f, size, text, measure);
    GlyphPainter painter;
    // Subtracting the measured box's horizontal centre centres the text on tx. The integer parts
    // go to the painter offsets and the fractions to forEachGlyph as a subpixel origin.
    painter.offsetX = int32_t(std::floor(tx)) - (measure.box.minX + measure.box.maxX) / 2;
    painter.offsetY = int32_t(std::floor(ty));
    painter.font = &font_;
    painter.target = panel;
    painter.clip = panel.bounds();
    painter.color = mixRounded(textColorStart, textColorEnd, b);
    font_.forEachGlyph(tx - std::floor(tx), ty - std::floor(ty), 0.0f, size, text, painter);
}

} // namespace norix
