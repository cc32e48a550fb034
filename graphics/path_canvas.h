#pragma once
// PathCanvas: the small vector surface widgets paint into an RGBA view with.
//
// Every point goes through the top of the transform stack, is scaled to 24.8 fixed point and goes
// to a CoverageRasterizer clipped to the view; fill closes the path and renders it with the
// non-zero winding rule through the span blitter of the current fill style (a solid colour or a
// gradient from the canvas' pool). Curves are flattened in device pixels until the control points
// lie within 0.7071 pixel of the chord; arcs are one cubic per quarter turn.
//
// Use, once per dirty rectangle: initialize(whole view, rect); then any number of (fill style,
// beginPath, path building, fill). Paths are given in the whole view's coordinates and only the
// rectangle is written: every pixel comes out exactly as in a draw of the whole view, whatever the
// rectangle (coverage, cells and gradient positions all follow the whole view's columns). Drawing
// into a cropped view translated by the crop's corner instead rasterises the shapes from other
// fixed-point positions and is not exact. A fill style set before initialize is forgotten.
//
// Storage (transforms, the gradient pool, the rasterizer's arrays and edge blocks) is kept from one
// drawing to the next: after the first frames drawing allocates nothing.
//
// Ownership: the view is borrowed; the canvas owns its pooled gradients (destroyed with it or by
// release). Threads: used only by the thread that draws its widget.
#include "graphics/coverage_rasterizer.h"
#include "graphics/gradient.h"
#include "graphics/image.h"
#include "graphics/span_blitters.h"

namespace norix {

// Maps (x, y) to (a x + b y + c, d x + e y + f).
struct Transform2D {
    float a = 1, b = 0, c = 0;
    float d = 0, e = 1, f = 0;

    float mapX(float x, float y) const { return a * x + b * y + c; }
    float mapY(float x, float y) const { return d * x + e * y + f; }
};

class PathCanvas {
public:
    PathCanvas() = default;
    ~PathCanvas() { release(); }
    PathCanvas(const PathCanvas&) = delete;
    PathCanvas& operator=(const PathCanvas&) = delete;

    // Targets the view: identity transform, opaque black fill, gradients handed out from the
    // start of the pool again.
    void initialize(const ImageView<ColorRGBA8>& view) { initialize(view, view.bounds()); }
    // The same, writing only the part of the view inside dirty.
    void initialize(const ImageView<ColorRGBA8>& view, const IntRect& dirty);

    void translate(float tx, float ty);
    void scale(float sx, float sy);
    const Transform2D& transform() { return top(); }

    void setFillColor(ColorRGBA8 color);
    // A pooled gradient from (x0, y0) (table index 0) to (x1, y1) (index 256), mapped by the
    // current transform; valid until the next initialize hands it out again.
    CanvasGradient& createLinearGradient(float x0, float y0, float x1, float y1);
    // The next pooled gradient, emptied of its stops (kind and points as last left).
    CanvasGradient& takeGradient();
    void useGradientStyle(CanvasGradient& gradient);

    // Forgets the previous path.
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void cubicTo(float cp1x, float cp1y, float cp2x, float cp2y, float x, float y);
    // Joins the arc's start with a straight edge, then sweeps from startAngle to endAngle
    // (radians, growing clockwise on the y-down view; anticlockwise sweeps the other way round).
    void arc(float x, float y, float radius, float startAngle, float endAngle, bool anticlockwise = false);
    // A closed rectangle as its own subpath, clockwise for positive sides.
    void addRect(float x, float y, float width, float height);
    void closePath();
    // Closes the subpath and fills the path; the path is consumed.
    void fill();
    // beginPath, a full circle, fill: any path in progress is discarded.
    void fillCircle(float x, float y, float radius);

    // Frees all storage and the pooled gradients; the canvas may be initialized again.
    void release();

    size_t gradientPoolSize() const { return gradientPool_.size(); }

private:
    enum class FillStyle { solid, linearGradient, ellipticalGradient };

    Transform2D& top();
    void lineToDevice(float x, float y);

    ImageView<ColorRGBA8> target_;
    IntRect dirty_;
    CoverageRasterizer rasterizer_;
    FillStyle fillStyle_ = FillStyle::solid;
    SolidFillState solidState_;
    GradientFillState gradientState_;
    int32_t gradientPoolIndex_ = 0;
    GrowArray<CanvasGradient*> gradientPool_;
    GrowArray<Transform2D> transformStack_;
    float currentPointX_ = 0, currentPointY_ = 0; // device pixels
};

} // namespace norix
