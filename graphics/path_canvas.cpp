/*
 * Implements PathCanvas by routing every path call through the top transform into device pixels,
 * then into 24.8 fixed point for the rasterizer. initialize must come first: it sets the view and
 * dirty rectangle, and setFillColor and useGradientStyle copy the rectangle's columns into their
 * fill states. Curves and arcs become straight edges through lineToDevice, which keeps the current
 * point in device floats. fill picks the blitter from the last chosen style, and gradients come
 * from a pool whose index initialize rewinds.
 */
#include "graphics/path_canvas.h"

#include "graphics/path_geometry.h"

#include "core/errors.h"

#include <cmath>
#include <new>

namespace norix {

namespace {

constexpr float kTwoPi = 6.2831855f; // 2 pi as a float

// Device pixels to 24.8, truncated toward zero; not-a-number and far-away points are limited first.
int32_t toFixed(float pixels)
{
    // Scales by 256 for 24.8 fixed point, so 1.5 pixels becomes 384.
    const float v = pixels * 256.0f;
    // Only NaN compares unequal to itself, so NaN becomes 0.
    if (!(v == v))
        return 0;
    // Clamping before the cast keeps the float-to-int conversion inside int32 range, where C++
    // defines it.
    constexpr float limit = static_cast<float>(CoverageRasterizer::kCoordinateLimit);
    if (v >= limit)
        return CoverageRasterizer::kCoordinateLimit;
    if (v <= -limit)
        return -CoverageRasterizer::kCoordinateLimit;
    // The cast truncates toward zero: -0.5 pixel gives -128, and -0.001 pixel gives 0.
    return static_cast<int32_t>(v);
}

} // namespace

void PathCanvas::initialize(const ImageView<ColorRGBA8>& view, const IntRect& dirty)
{
    target_ = view;
    dirty_ = dirty.intersected(view.bounds());
    gradientPoolIndex_ = 0;
    // setFillColor reads dirty_, so it has to run after dirty_ is set.
    setFillColor({0, 0, 0, 255});
    transformStack_.resize(2);
    transformStack_.resize(1);
    // The stack ends with one identity entry, dropping any transforms left from the last drawing.
    transformStack_[0] = Transform2D{};
}

Transform2D& PathCanvas::top()
{
    if (transformStack_.empty()) // used before initialize: start from the identity
        transformStack_.push(Transform2D{});
    return transformStack_[transformStack_.size() - 1];
}

void PathCanvas::translate(float tx, float ty)
{
    Transform2D& t = top();
    // Composes the translation before the existing transform. After scale(2, 2), translate(3, 0)
    // adds 6 to c.
    t.c += t.a * tx + t.b * ty;
    t.f += t.d * tx + t.e * ty;
}

void PathCanvas::scale(float sx, float sy)
{
    Transform2D& t = top();
    // Scales the x column (a, d) by sx and the y column (b, e) by sy, leaving the translation
    // alone, so the scale applies in user space.
    t.a *= sx;
    t.d *= sx;
    t.b *= sy;
    t.e *= sy;
}

void PathCanvas::setFillColor(ColorRGBA8 color)
{
    solidState_ = SolidFillState::make(target_, color);
    solidState_.minX = dirty_.minX;
    solidState_.maxX = dirty_.maxX;
    fillStyle_ = FillStyle::solid;
}

CanvasGradient& PathCanvas::takeGradient()
{
    CanvasGradient* gradient;
    // Entries below the index were already handed out since the last initialize; later ones are
    // reused before anything is allocated.
    if (static_cast<size_t>(gradientPoolIndex_) < gradientPool_.size()) {
        gradient = gradientPool_[static_cast<size_t>(gradientPoolIndex_)];
        gradient->gradient.clearStops();
    } else {
        gradient = new (std::nothrow) CanvasGradient();
        if (!gradient)
            raiseOutOfMemory();
        // If the push fails, the new gradient is deleted because the pool never took ownership.
        try {
            gradientPool_.push(gradient);
        } catch (...) {
            delete gradient;
            throw;
        }
    }
    ++gradientPoolIndex_;
    return *gradient;
}

CanvasGradient& PathCanvas::createLinearGradient(float x0, float y0, float x1, float y1)
{
    CanvasGradient& gradient = takeGradient();
    const Transform2D& t = transform();
    gradient.kind = CanvasGradientKind::linear;
    // The endpoints are mapped now, so later transform changes do not move this gradient.
    gradient.x0 = t.mapX(x0, y0);
    gradient.y0 = t.mapY(x0, y0);
    gradient.x1 = t.mapX(x1, y1);
    gradient.y1 = t.mapY(x1, y1);
    return gradient;
}

void PathCanvas::useGradientStyle(CanvasGradient& gradient)
{
    if (gradient.kind == CanvasGradientKind::elliptical) {
        gradientState_ = GradientFillState::makeElliptical(target_, gradient);
        fillStyle_ = FillStyle::ellipticalGradient;
    } else {
        gradientState_ = GradientFillState::makeLinear(target_, gradient);
        fillStyle_ = FillStyle::linearGradient;
    }
    gradientState_.minX = dirty_.minX;
    gradientState_.maxX = dirty_.maxX;
}

void PathCanvas::beginPath()
{
    // The rasterizer clips to the dirty rectangle, so edges outside it write no pixels.
    rasterizer_.begin(dirty_.minX, dirty_.minY, dirty_.maxX, dirty_.maxY);
    currentPointX_ = currentPointY_ = 0;
}

void PathCanvas::moveTo(float x, float y)
{
    // Closes the previous subpath first, giving it its closing edge.
    closePath();
    const Transform2D& t = transform();
    currentPointX_ = t.mapX(x, y);
    currentPointY_ = t.mapY(x, y);
    rasterizer_.startSubpath(toFixed(currentPointX_), toFixed(currentPointY_));
}

void PathCanvas::lineTo(float x, float y)
{
    const Transform2D& t = transform();
    lineToDevice(t.mapX(x, y), t.mapY(x, y));
}

void PathCanvas::lineToDevice(float x, float y)
{
    rasterizer_.lineTo(toFixed(x), toFixed(y));
    // Storing the unrounded device point lets the next cubic start exactly where this edge ended.
    currentPointX_ = x;
    currentPointY_ = y;
}

void PathCanvas::cubicTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y)
{
    const Transform2D& t = transform();
    // Gives flattenCubic a lineTo sink, so each flattened segment also updates the current point.
    struct DeviceLines {
        PathCanvas& canvas;
        void lineTo(PointF p) { canvas.lineToDevice(p.x, p.y); }
    } lines{*this};
    flattenCubic(PointF{currentPointX_, currentPointY_}, PointF{t.mapX(cp1x, cp1y), t.mapY(cp1x, cp1y)},
                 PointF{t.mapX(cp2x, cp2y), t.mapY(cp2x, cp2y)}, PointF{t.mapX(x, y), t.mapY(x, y)}, lines);
}

void PathCanvas::arc(float x, float y, float radius, float startAngle, float endAngle, bool anticlockwise)
{
    // Non-finite input has no arc to draw and must not reach the piece count.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !std::isfinite(startAngle) ||
        !std::isfinite(endAngle))
        return;
    const float sweep = arcSweep(startAngle, endAngle, anticlockwise);
    lineTo(x + radius * std::cos(startAngle), y + radius * std::sin(startAngle));
    const float endOfSweep = startAngle + sweep;
    // Re-deriving the sweep through float addition yields 0 when the sweep falls below float
    // resolution at startAngle; that case draws only the joining line.
    const float actualSweep = endOfSweep - startAngle;
    if (radius < 0.0001f || endOfSweep == startAngle || actualSweep == 0.0f)
        return;

    const int pieces = arcPieceCount(actualSweep);
    const float theta = actualSweep / static_cast<float>(pieces);
    // Handle length of a cubic approximating a circular arc of angle theta. For a quarter turn,
    // tan(pi/8) is about 0.4142, so k is about 0.5523 times the radius.
    const float k = 4.0f / 3.0f * std::tan(theta / 4.0f) * radius;
    const float cosTheta = std::cos(theta), sinTheta = std::sin(theta);
    float cosPhi = std::cos(startAngle), sinPhi = std::sin(startAngle);
    for (int piece = 0; piece < pieces; ++piece) {
        // Rotates by theta with the angle-addition formulas instead of calling cos and sin for
        // each piece.
        const float cosNext = cosTheta * cosPhi - sinTheta * sinPhi;
        const float sinNext = cosTheta * sinPhi + sinTheta * cosPhi;
        // The handles lie along the tangent (-sinPhi, cosPhi) at the start and back along the
        // tangent at the end.
        cubicTo(x + radius * cosPhi - k * sinPhi, y + radius * sinPhi + k * cosPhi,
                x + radius * cosNext + k * sinNext, y + radius * sinNext - k * cosNext, x + radius * cosNext,
                y + radius * sinNext);
        cosPhi = cosNext;
        sinPhi = sinNext;
    }
}

void PathCanvas::addRect(float x, float y, float width, float height)
{
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    lineTo(x, y);
}

void PathCanvas::closePath()
{
    rasterizer_.closeSubpath();
}

void PathCanvas::fill()
{
    // Without this, an open last subpath would lack its closing edge and fill wrongly.
    closePath();
    SpanBlitter blitter;
    switch (fillStyle_) {
    case FillStyle::solid:
        blitter = {blitSolidColorSpan, &solidState_};
        break;
    case FillStyle::linearGradient:
        blitter = {blitLinearGradientSpan, &gradientState_};
        break;
    case FillStyle::ellipticalGradient:
        blitter = {blitEllipticalGradientSpan, &gradientState_};
        break;
    }
    rasterizer_.render(blitter);
}

void PathCanvas::fillCircle(float x, float y, float radius)
{
    beginPath();
    // Starting at angle 0 on the circle makes the arc's joining lineTo a zero-length edge.
    moveTo(x + radius, y);
    arc(x, y, radius, 0.0f, kTwoPi, false);
    closePath();
    fill();
}

void PathCanvas::release()
{
    // The pool owns every gradient, so references returned earlier become invalid here.
    for (CanvasGradient* gradient : gradientPool_)
        delete gradient;
    gradientPool_.release();
    gradientPoolIndex_ = 0;
    transformStack_.release();
    rasterizer_.release();
}

} // namespace norix
