#pragma once
// Small pieces the editor's canvas widgets share: the per-dirty-rectangle canvas set-up, filled
// polygons in element coordinates, and the pointer state colour choice.
//
// Vertices go through onSubpixelGrid: subtracting a dirty rectangle's integer corner from them is
// then exact, so any part of a widget rasterises exactly as the same part of a whole draw.
// Threads: painting [pool worker]; the state reads are plain reads of the context's pointers,
// ordered by the frame's wait on the window thread.
#include "graphics/path_canvas.h"
#include "gui/disc_paint.h"
#include "gui/ui_context.h"
#include "gui/ui_element.h"

#include <initializer_list>
#include <span>

namespace zarn {

using namespace norix;

struct CanvasPoint {
    float x, y;
};

// For each dirty rectangle: aims the canvas at that part of the view, translated so that paint()
// draws in element coordinates.
template <typename Paint>
void paintEachDirtyRect(PathCanvas& canvas, const ImageView<ColorRGBA8>& view, std::span<const IntRect> dirtyRects,
                        Paint&& paint)
{
    for (const IntRect& r : dirtyRects) {
        if (r.empty())
            continue;
        canvas.initialize(view.cropped(r));
        canvas.translate(-float(r.minX), -float(r.minY));
        paint();
    }
}

// One closed polygon filled with one colour.
inline void fillPolygon(PathCanvas& canvas, std::initializer_list<CanvasPoint> points, ColorRGBA8 color)
{
    canvas.setFillColor(color);
    canvas.beginPath();
    bool first = true;
    for (const CanvasPoint& p : points) {
        const float x = onSubpixelGrid(p.x), y = onSubpixelGrid(p.y);
        if (first)
            canvas.moveTo(x, y);
        else
            canvas.lineTo(x, y);
        first = false;
    }
    canvas.fill();
}

inline bool isDraggedElement(const UIElement& e)
{
    return e.context().dragged == &e;
}

inline bool isHoveredElement(const UIElement& e)
{
    return e.context().hovered == &e;
}

// The colour of a widget's live part: dragged first, then hovered, else the resting colour.
inline ColorRGBA8 pointerStateColor(const UIElement& e, ColorRGBA8 dragged, ColorRGBA8 hovered, ColorRGBA8 resting)
{
    return isDraggedElement(e) ? dragged : isHoveredElement(e) ? hovered : resting;
}

} // namespace zarn
