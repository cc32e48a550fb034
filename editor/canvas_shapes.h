#pragma once
// One-call shapes on a PathCanvas: the strokes, segments and frames that the editor's displays
// draw their grids, curves, stems and handle frames with.
//
// Each helper begins a new path (anything added before and not yet filled is dropped), adds its
// corners through the canvas transform and fills once with the current fill style.
//
// Threads: the thread that draws the canvas' widget. Allocates nothing once the canvas is warm.
#include "graphics/path_canvas.h"

namespace zarn {

struct CanvasPoint {
    float x = 0, y = 0;
};

// Rectangle (x0, y - t/2) .. (x1, y + t/2); a zero thickness covers nothing.
void fillHorizontalStroke(norix::PathCanvas& canvas, float x0, float x1, float y, float thickness);
// Rectangle (x - t/2, y0) .. (x + t/2, y1).
void fillVerticalStroke(norix::PathCanvas& canvas, float x, float y0, float y1, float thickness);
// Quadrilateral of the given width around the segment b-a; nothing when a and b (almost) coincide.
void fillThickSegment(norix::PathCanvas& canvas, CanvasPoint b, CanvasPoint a, float width);
// The ring between the squares of half-size outerHalf and innerHalf around (x, y), as four
// trapezoids filled together.
void fillSquareFrame(norix::PathCanvas& canvas, float x, float y, float outerHalf, float innerHalf);

} // namespace zarn
