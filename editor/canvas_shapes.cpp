#include "editor/canvas_shapes.h"

#include <cmath>

namespace zarn {

namespace {

void quad(norix::PathCanvas& canvas, CanvasPoint p0, CanvasPoint p1, CanvasPoint p2, CanvasPoint p3)
{
    canvas.moveTo(p0.x, p0.y);
    canvas.lineTo(p1.x, p1.y);
    canvas.lineTo(p2.x, p2.y);
    canvas.lineTo(p3.x, p3.y);
}

} // namespace

void fillHorizontalStroke(norix::PathCanvas& canvas, float x0, float x1, float y, float thickness)
{
    const float h = thickness * 0.5f;
    canvas.beginPath();
    quad(canvas, {x0, y - h}, {x1, y - h}, {x1, y + h}, {x0, y + h});
    canvas.fill();
}

void fillVerticalStroke(norix::PathCanvas& canvas, float x, float y0, float y1, float thickness)
{
    const float h = thickness * 0.5f;
    canvas.beginPath();
    quad(canvas, {x - h, y0}, {x + h, y0}, {x + h, y1}, {x - h, y1});
    canvas.fill();
}

void fillThickSegment(norix::PathCanvas& canvas, CanvasPoint b, CanvasPoint a, float width)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float lengthSquared = dx * dx + dy * dy;
    if (std::sqrt(lengthSquared) < 0.0001f)
        return;
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    const float h = width * 0.5f;
    const float px = dy * inverse * h;
    const float py = -dx * inverse * h;
    canvas.beginPath();
    quad(canvas, {b.x + px, b.y + py}, {b.x - px, b.y - py}, {a.x - px, a.y - py}, {a.x + px, a.y + py});
    canvas.fill();
}

void fillSquareFrame(norix::PathCanvas& canvas, float x, float y, float o, float i)
{
    // All four sides run the same way round: a side wound against its neighbour would cancel the
    // coverage of the pixels on their shared diagonal and leave a faint seam at each corner.
    canvas.beginPath();
    quad(canvas, {x - o, y - o}, {x + o, y - o}, {x + i, y - i}, {x - i, y - i}); // top
    quad(canvas, {x + o, y + o}, {x - o, y + o}, {x - i, y + i}, {x + i, y + i}); // bottom
    quad(canvas, {x - o, y + o}, {x - o, y - o}, {x - i, y - i}, {x - i, y + i}); // left
    quad(canvas, {x + o, y - o}, {x + o, y + o}, {x + i, y + i}, {x + i, y - i}); // right
    canvas.fill();
}

} // namespace zarn
