#pragma once
// Small pieces the editor's canvas widgets share: a canvas that always paints the whole element,
// filled polygons, and the pointer state colour choice.
//
// Threads: WholeElementCanvas::fit [UI thread, at layout]; paint [pool worker]. The state reads are
// plain reads of the context's pointers, ordered by the frame's wait on the window thread.
#include "editor/canvas_shapes.h"
#include "graphics/path_canvas.h"
#include "gui/ui_context.h"
#include "gui/ui_element.h"

#include <initializer_list>
#include <span>

namespace zarn {

using namespace norix;

// The canvas' rasterizer clips edges at the target's border, and a clipped edge gets a new,
// rounded end point: painting a dirty rectangle straight into the view would shade the pixels along
// its top and bottom a step differently from a whole draw. So the widget's shapes are always
// rasterised over the whole element into a scratch copy of its pixels, and only the dirty
// rectangles go back. The scratch is sized at layout; a steady frame allocates nothing.
class WholeElementCanvas {
public:
    // [UI thread] Call from relayout with the element's size.
    void fit(int32_t width, int32_t height)
    {
        if (scratch_.width() != width || scratch_.height() != height)
            scratch_.resize(width, height);
    }

    // [pool worker] Copies the dirty parts of the view into the scratch, lets paint() draw the
    // whole element in element pixels on canvas(), and copies the dirty parts back.
    template <typename Paint>
    void paint(const ImageView<ColorRGBA8>& view, std::span<const IntRect> dirtyRects, Paint&& paint)
    {
        if (scratch_.width() != view.width || scratch_.height() != view.height)
            fit(view.width, view.height); // layout did not run: size it now rather than draw wrong
        const IntRect bounds{0, 0, view.width, view.height};
        for (const IntRect& r : dirtyRects)
            copyRect(view, scratch_.view(), r.intersected(bounds));
        canvas_.initialize(scratch_.view());
        paint();
        for (const IntRect& r : dirtyRects)
            copyRect(scratch_.view(), view, r.intersected(bounds));
    }

    PathCanvas& canvas() { return canvas_; }

private:
    static void copyRect(const ImageView<ColorRGBA8>& from, const ImageView<ColorRGBA8>& to, const IntRect& r)
    {
        for (int32_t y = r.minY; y < r.maxY; ++y)
            std::copy(from.row(y) + r.minX, from.row(y) + r.maxX, to.row(y) + r.minX);
    }

    PathCanvas canvas_;
    ImageRGBA8 scratch_;
};

// One closed polygon filled with one colour.
inline void fillPolygon(PathCanvas& canvas, std::initializer_list<CanvasPoint> points, ColorRGBA8 color)
{
    canvas.setFillColor(color);
    canvas.beginPath();
    bool first = true;
    for (const CanvasPoint& p : points) {
        if (first)
            canvas.moveTo(p.x, p.y);
        else
            canvas.lineTo(p.x, p.y);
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
