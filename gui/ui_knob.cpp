/*
 * Implements the rotary knob: angle conversion, the disc hit rule, drag editing and the default
 * PBR painting. A press on the disc stores the current normalized value as dragValue_. dragBegan
 * opens one edit gesture, each dragMoved moves the value relative to that base through
 * relativeDragTarget and the sticky ends, and dragEnded closes the gesture and clears the sticky
 * limits. stepAnimation eases pressAnimation_ toward 1 while dragged. drawPBRLayer reads the value
 * angle once, paints the trail, then the body through the virtual paintBody, so a derived knob can
 * replace the body alone.
 */
#include "gui/ui_knob.h"

#include "graphics/draw.h"
#include "graphics/drawex.h"
#include "gui/disc_paint.h"
#include "gui/easing.h"
#include "gui/ui_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norix {

namespace {

// Added to every style angle: style angle 0 (up) becomes 3 pi / 2 in the ring-sector convention.
constexpr double quarterTurnsToRight = 4.71238898038469; // 3 pi / 2
constexpr CursorKind knobHoverCursor = CursorKind(2);
constexpr CursorKind knobDragCursor = CursorKind(7);

uint8_t mixByte(uint8_t from, uint8_t to, float t)
{
    // Truncates rather than rounds; with t in 0..1 the result stays within the two bytes.
    return uint8_t(float(from) * (1.0f - t) + float(to) * t);
}

ColorRGBA8 mixColour(ColorRGBA8 from, ColorRGBA8 to, float t)
{
    return {mixByte(from.r, to.r, t), mixByte(from.g, to.g, t), mixByte(from.b, to.b, t), mixByte(from.a, to.a, t)};
}

// The body's depth shape over one dirty rectangle (view covers `area`).
void paintBodyDepth(KnobBodyStyle style, const ImageView<ColorL16>& depth, const IntRect& area, float cx, float cy,
                    float radius, float press)
{
    // Raised height falls from 65535 at rest to 45000 fully pressed: press 0.5 gives 55268.
    const ColorL16 height{uint16_t((1.0f - press) * 65535.0f + press * 45000.0f + 0.5f)};
    // The depth view is cropped to area, so the fill helpers get local coordinates, while
    // pullDiscL16 takes area with the absolute centre.
    const float x = cx - float(area.minX), y = cy - float(area.minY);
    switch (style) {
    case KnobBodyStyle::dish: {
        // The dish floor starts at three fifths of the radius (radius 20 gives 12); this style
        // uses a fixed full height and ignores press.
        const float dish = std::max(0.0f, 3.0f * radius / 5.0f);
        fillSoftDiscL16(depth, x, y, dish, radius, ColorL16{65535}, 1.0f);
        pullDiscL16(depth, area, cx, cy, dish, 38400);
        break;
    }
    case KnobBodyStyle::flatBevel:
        // A body smaller than its bevel becomes a plain dome rather than a disc wider than itself.
        fillSoftDiscL16(depth, x, y, std::max(0.0f, radius - 5.0f), radius, height, 1.0f);
        break;
    case KnobBodyStyle::dome:
        fillSoftDiscL16(depth, x, y, 0.0f, radius, height, 1.0f);
        break;
    case KnobBodyStyle::powerDome:
        // The inner radius is capped at 2 pixels, or at the radius itself for tiny bodies.
        fillPowDiscL16(depth, x, y, std::min(2.0f, radius), radius, height, 1.0f);
        break;
    // The none style, or any other value, writes no depth.
    default:
        break;
    }
}

} // namespace

UIKnob::UIKnob(UIContext& context, FloatParameter& parameter) : UIKnob(context, NumericParameterRef(parameter)) {}

UIKnob::UIKnob(UIContext& context, IntegerParameter& parameter) : UIKnob(context, NumericParameterRef(parameter)) {}

UIKnob::UIKnob(UIContext& context, NumericParameterRef parameter)
    : UIElement(context, ElementFlags::pbrLayer | ElementFlags::animated), parameter_(parameter)
{
    setDragCursor(knobDragCursor);
    setHoverCursor(knobHoverCursor);
    listenTo(parameter_.parameter(), *this);
}

float UIKnob::startAngle() const
{
    // With the default angleMin of -3 pi / 4 this gives about 2.356 (3 pi / 4).
    return float(double(angleMin) + quarterTurnsToRight);
}

float UIKnob::endAngle() const
{
    return float(double(angleMax) + quarterTurnsToRight);
}

float UIKnob::trailOriginAngle() const
{
    return float(double(angleTrailOrigin) + quarterTurnsToRight);
}

float UIKnob::angleForValue() const
{
    const double v = parameter_.normalized();
    // Linear between start and end: with the default style angles, normalized 0.5 gives about
    // 4.712, straight up.
    return float(double(startAngle()) * (1.0 - v) + double(endAngle()) * v);
}

void UIKnob::resetDragLimits()
{
    stickyEnds_.clear();
}

UIKnob::Square UIKnob::square() const
{
    const IntRect p = position();
    return squareOf(p.width(), p.height());
}

UIKnob::Square UIKnob::squareOf(int32_t w, int32_t h)
{
    // Example w = 100, h = 60: the square is columns 20..80, the centre is (49.5, 29.5) and half
    // is 30; subtracting 1 puts the centre between the middle pixel centres.
    IntRect s = w > h ? IntRect{(w - h) / 2, 0, (w - h) / 2 + h, h} : IntRect{0, (h - w) / 2, w, (h - w) / 2 + w};
    return {float(s.minX + s.maxX - 1) / 2.0f, float(s.minY + s.maxY - 1) / 2.0f, float(std::min(w, h)) / 2.0f};
}

bool UIKnob::onDisc(int32_t x, int32_t y) const
{
    const IntRect p = position();
    return insideKnobDisc(p.width(), p.height(), x, y);
}

bool UIKnob::insideKnobDisc(int32_t w, int32_t h, int32_t x, int32_t y)
{
    const Square s = squareOf(w, h);
    const float dx = float(x) - s.centreX, dy = float(y) - s.centreY;
    // Strict test: a point exactly on the circle is outside.
    return s.half > std::sqrt(dx * dx + dy * dy);
}

bool UIKnob::isDragged() const
{
    return static_cast<UIContext&>(context()).dragged == this;
}

void UIKnob::resetToDefault()
{
    // A reset pressed during this knob's own drag is written inside the drag's open gesture, so the
    // host never sees one gesture nested in another.
    parameter_.resetToDefault(isDragged());
}

bool UIKnob::mouseDown(int32_t x, int32_t y, PointerButton, bool isDoubleClick, const MouseState& state)
{
    if (!onDisc(x, y))
        return false;
    if (state.altDown || isDoubleClick)
        resetToDefault();
    // The base for the next drag; after an alt or double-click reset it is the default.
    dragValue_ = float(parameter_.normalized());
    return true;
}

void UIKnob::mouseMoved(int32_t x, int32_t y, int32_t, int32_t, const MouseState&)
{
    const bool over = onDisc(x, y);
    // Only crossings of the disc's edge repaint.
    if (over == hovered_)
        return;
    hovered_ = over;
    invalidateAll(DrawLayer::own);
}

void UIKnob::pointerLeft()
{
    if (!hovered_)
        return;
    hovered_ = false;
    invalidateAll(DrawLayer::own);
}

void UIKnob::dragBegan()
{
    parameter().openEditGesture();
    invalidateAll(DrawLayer::own);
}

void UIKnob::dragEnded()
{
    parameter().closeEditGesture();
    resetDragLimits();
    invalidateAll(DrawLayer::own);
}

void UIKnob::dragMoved(int32_t, int32_t y, int32_t, int32_t dy, const MouseState& state)
{
    // At least 1 so that a zero-height element never divides by zero; dy becomes a fraction of the
    // element's height.
    const float height = float(std::max(position().height(), 1));
    const double target = relativeDragTarget(parameter(), dragValue_, float(dy) / height, dragSpeedFactor_, state);
    // No value means the sticky end holds the drag; an unchanged value skips a redundant write.
    const std::optional<double> v = stickyEnds_.apply(dragValue_, target, float(y));
    if (!v || float(*v) == dragValue_)
        return;
    parameter_.setNormalized(*v);
    // The next move is taken relative to the value just written.
    dragValue_ = float(*v);
}

void UIKnob::stepAnimation(double dt, double)
{
    const float target = isDragged() ? 1.0f : 0.0f;
    // Repaints only when easeTowards returns true.
    if (easeTowards(pressAnimation_, target, animationSpeed, dt))
        invalidateAll(DrawLayer::own);
}

void UIKnob::parameterValueChanged(Parameter&)
{
    invalidateAll(DrawLayer::own);
}

UIKnob::PaintColours UIKnob::paintColours() const
{
    return {trailDiffuseLit, trailDiffuseUnlit, trailDiffuseBelow, bodyDiffuse};
}

void UIKnob::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                          const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    const PaintColours colours = paintColours();
    const float valueAngle = angleForValue();
    if (trailEnabled)
        paintArc(diffuseMap, dirtyRects, colours, valueAngle);
    paintBody(diffuseMap, depthMap, materialMap, dirtyRects, colours, valueAngle);
}

void UIKnob::paintArc(const ImageView<ColorRGBA8>& diffuseMap, std::span<const IntRect> dirtyRects,
                      const PaintColours& colours, float valueAngle) const
{
    const Square s = square();
    const float radius = bodyRadius * s.half;
    const float cx = onSubpixelGrid(s.centreX + trailOffsetX * radius);
    const float cy = onSubpixelGrid(s.centreY + trailOffsetY * radius);
    const float inner = trailRadiusInner * s.half, outer = trailRadiusOuter * s.half;
    const float start = startAngle(), end = endAngle(), origin = trailOriginAngle();
    const float value = valueAngle;
    // The below colour is used only when enabled and the value lies before the origin.
    ColorRGBA8 lit = origin > value && trailUseBelowColour ? colours.trailBelow : colours.trailLit;
    if (isDragged())
        lit.a = uint8_t(std::min(255, lit.a * 2));
    const ColorRGBA8 unlit = colours.trailUnlit;
    for (const IntRect& r : dirtyRects) {
        const ImageView<ColorRGBA8> view = diffuseMap.cropped(r);
        const float x = cx - float(r.minX), y = cy - float(r.minY);
        auto sector = [&](float from, float to, ColorRGBA8 c) {
            fillAnnularSectorRGBA8(view, x, y, inner, outer, from, to, c);
        };
        // Three sectors always cover start to end, split at the origin and the value; which side
        // is lit depends on their order.
        if (value >= origin) {
            sector(start, origin, unlit);
            sector(origin, value, lit);
            sector(value, end, unlit);
        } else {
            sector(start, value, unlit);
            sector(value, origin, lit);
            sector(origin, end, unlit);
        }
    }
}

void UIKnob::paintBody(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                       const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects,
                       const PaintColours& colours, float valueAngle) const
{
    const Square s = square();
    const float radius = bodyRadius * s.half;
    const float press = pressAnimation_;
    const bool dragged = isDragged();
    // The body alpha is 30 while hovered and not dragged, else 0; the style's own alpha is not
    // used.
    const ColorRGBA8 body{colours.body.r, colours.body.g, colours.body.b, uint8_t(hovered_ && !dragged ? 30 : 0)};
    // With defaults and R = 30, dots sit 24 pixels out at rest and 21 fully pressed.
    const float distance = ((1.0f - press) * markerDistanceIdle + press * markerDistancePressed) * radius;
    const ColorRGBA8 dotColour = mixColour(markerDiffuseIdle, markerDiffusePressed, press);
    const float pi = std::numbers::pi_v<float>;

    for (const IntRect& r : dirtyRects) {
        const ImageView<ColorRGBA8> diffuse = diffuseMap.cropped(r), material = materialMap.cropped(r);
        const ImageView<ColorL16> depth = depthMap.cropped(r);
        paintBodyDepth(bodyStyle, depth, r, s.centreX, s.centreY, radius, press);
        blendDiscRGBA8(diffuse, r, s.centreX, s.centreY, radius - 1.0f, radius, body);
        // The material disc fades over its outer 5 pixels.
        blendDiscRGBA8(material, r, s.centreX, s.centreY, radius - 5.0f, radius, bodyMaterial);
        for (int32_t i = 0; i < markerCount; ++i) {
            const float step = 2.0f * pi * float(i) / float(markerCount);
            // Dots are spaced evenly from the value angle; a value pointing up gives theta = 2 pi,
            // so the first dot lies straight above the centre.
            const float theta = valueAngle + pi / 2.0f + step;
            const float dx = onSubpixelGrid(s.centreX + std::sin(theta) * distance);
            const float dy = onSubpixelGrid(s.centreY - std::cos(theta) * distance);
            // k is 1 for the first dot, 0 at a quarter turn away and -1 opposite, so the size runs
            // from markerRadiusMax through markerRadiusMin and beyond, clamped at 0; equal
            // defaults make every dot the same.
            const float k = std::fabs(step - pi) * 2.0f / pi - 1.0f;
            const float dot = std::max(0.0f, (1.0f - k) * markerRadiusMin + k * markerRadiusMax) * radius;
            // Depth takes coordinates local to the cropped view; the blend helpers take r with
            // absolute coordinates.
            fillSoftDiscL16(depth, dx - float(r.minX), dy - float(r.minY), 0.0f, dot, ColorL16{markerDepth}, 1.0f);
            blendDiscRGBA8(diffuse, r, dx, dy, 0.0f, dot, dotColour);
            blendDiscRGBA8(material, r, dx, dy, 0.714f * dot, dot, markerMaterial);
        }
    }
}

} // namespace norix
