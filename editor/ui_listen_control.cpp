/*
 * A toggle button that draws a headphones outline and flips the listen parameter on each press,
 * blinking while the parameter is on. mouseDown edits the parameter once and restarts the blink.
 * stepAnimation advances the blink phase only while the parameter is on and repaints only when the
 * lit half changes. iconColor shows onColor in the lit half and otherwise the pointer-state
 * colour. drawRawLayer maps the outline's design space onto the element and fills it through
 * canvas_. The RepaintingElement base supplies the repaints on value and gesture changes.
 */
#include "editor/ui_listen_control.h"

#include "editor/edit_gestures.h"

#include <array>

namespace zarn {

namespace {

// The headphones outline in a 3060 x 3190 design space with y up: headband and two ear cups as
// one closed outline. Lines repeat their end point in every slot.
struct IconSegment {
    bool cubic;
    std::array<float, 6> p; // control point 1, control point 2, end point
};

constexpr CanvasPoint iconStart{1390, 3024};
constexpr auto C = true, L = false;
constexpr std::array<IconSegment, 30> iconSegments{{
    {C, {1047, 2980, 762, 2843, 525, 2605}},   {C, {318, 2399, 197, 2176, 127, 1875}},
    {C, {107, 1789, 106, 1751, 103, 1102}},    {C, {98, 301, 94, 345, 194, 244}},
    {C, {283, 155, 304, 150, 601, 150}},       {C, {764, 150, 847, 154, 865, 162}},
    {C, {920, 187, 920, 183, 920, 775}},       {L, {920, 1322, 920, 1322, 920, 1322}},
    {L, {892, 1350, 892, 1350, 892, 1350}},    {C, {872, 1369, 848, 1381, 817, 1385}},
    {C, {775, 1391, 395, 1386, 330, 1378}},    {C, {306, 1375, 305, 1377, 302, 1445}},
    {C, {296, 1563, 318, 1788, 346, 1895}},    {C, {425, 2208, 625, 2477, 905, 2646}},
    {C, {1122, 2779, 1376, 2838, 1640, 2818}}, {C, {2160, 2780, 2604, 2405, 2735, 1894}},
    {C, {2762, 1788, 2784, 1563, 2778, 1445}}, {C, {2775, 1377, 2774, 1375, 2750, 1378}},
    {C, {2685, 1386, 2305, 1391, 2263, 1385}}, {C, {2232, 1381, 2208, 1369, 2188, 1350}},
    {L, {2160, 1322, 2160, 1322, 2160, 1322}}, {L, {2160, 775, 2160, 775, 2160, 775}},
    {C, {2160, 183, 2160, 187, 2215, 162}},    {C, {2233, 154, 2316, 150, 2479, 150}},
    {C, {2776, 150, 2797, 155, 2886, 244}},    {C, {2986, 345, 2982, 301, 2977, 1102}},
    {C, {2974, 1751, 2973, 1789, 2953, 1875}}, {C, {2883, 2176, 2762, 2399, 2555, 2605}},
    {C, {2346, 2815, 2095, 2949, 1807, 3006}}, {C, {1728, 3021, 1461, 3033, 1390, 3024}},
}};

} // namespace

UIListenControl::UIListenControl(UIContext& context, BoolParameter& listenParam)
    : RepaintingElement(context, ElementFlags::rawLayer | ElementFlags::animated), listenParam_(listenParam)
{
    // Registers this element as a listener, so the base class's callbacks repaint on every change
    // of the listen parameter.
    listenTo(listenParam_, *this);
}

bool UIListenControl::mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState& state)
{
    blinkPhase_ = 0.0;
    blinkLit_ = false;
    // Alt-press returns the parameter to its default; any other press inverts it.
    editOnce(listenParam_, state.altDown ? listenParam_.defaultValue() : !listenParam_.value());
    return true;
}

void UIListenControl::stepAnimation(double dt, double)
{
    // While off, the phase stays frozen; iconColor ignores blinkLit_ then.
    if (!listenParam_.value())
        return;
    const double period = blinkPeriod;
    blinkPhase_ += dt;
    // A phase equal to the period stays: it belongs to the dark half.
    if (period > 0.0)
        while (blinkPhase_ > period)
            blinkPhase_ -= period;
    const bool lit = blinkPhase_ < double(blinkPeriod * 0.5f);
    // A repaint is posted only on a change of half, not every frame.
    if (lit == blinkLit_)
        return;
    invalidateAll(DrawLayer::own);
    blinkLit_ = lit;
}

ColorRGBA8 UIListenControl::iconColor() const
{
    if (listenParam_.value() && blinkLit_)
        return onColor;
    return pointerStateColor(*this, dragColor, hoverColor, offColor);
}

void UIListenControl::addIconPath()
{
    PathCanvas& canvas = canvas_.canvas();
    canvas.moveTo(iconStart.x, iconStart.y);
    // Line segments read only the end point in slots 4 and 5; cubics read all six.
    for (const IconSegment& s : iconSegments) {
        if (s.cubic)
            canvas.cubicTo(s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
        else
            canvas.lineTo(s.p[4], s.p[5]);
    }
    canvas.closePath();
}

void UIListenControl::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    const ColorRGBA8 color = iconColor();
    const IntRect p = position();
    canvas_.paint(rawMap, dirtyRects, [&] {
        // The design space is ten times the icon's nominal 306 x 319 units, with y pointing up.
        PathCanvas& canvas = canvas_.canvas();
        // Transforms compose so a design point (x, y) lands at (0.1x, 319 - 0.1y) in icon units,
        // then is scaled to the element. The start point (1390, 3024) becomes (139, 16.6).
        canvas.scale(float(p.width()) / 306.0f, float(p.height()) / 319.0f);
        canvas.translate(0.0f, 319.0f);
        canvas.scale(0.1f, -0.1f);
        canvas.setFillColor(color);
        canvas.beginPath();
        addIconPath();
        canvas.fill();
    });
}

void UIListenControl::relayout()
{
    // Sizes the canvas's backing to the element on every relayout.
    canvas_.fit(position().width(), position().height());
}

} // namespace zarn
