#pragma once
// StaticLayerCache: the parts of a widget's picture that change only with its size, style or
// parameters (a grid, a filled curve), kept from one frame to the next.
//
// What those parts look like depends on the pixels they blend over as well. So the cache keeps,
// per row, the pixels as they were under the layer ("under") and as the layer left them ("drawn").
// A row of a dirty rectangle is copied from "drawn" when it lies within the row's cached span and
// its pixels still equal "under"; the other rows are drawn by the caller, and remembered. The
// result is therefore byte for byte that of drawing the layer, whatever happened around it.
//
// The owner calls forget() whenever anything the layer's drawing reads changes (see LayerKey).
//
// Threads: used only by the thread that draws its widget. Storage is sized with the element: a
// steady frame allocates nothing.
#include "graphics/image.h"

#include <cstdint>
#include <vector>

namespace zarn {

class StaticLayerCache {
public:
    // Drops every cached row; the next paint draws them again.
    void forget();

    // Paints the static layer into the rectangle of view (element pixels): cached rows are
    // copied, the others go to draw(rect) in runs of adjacent rows, each a rectangle of view.
    template <typename Draw>
    void paint(const norix::ImageView<norix::ColorRGBA8>& view, const norix::IntRect& rect, Draw&& draw)
    {
        const norix::IntRect r = rect.intersected(view.bounds());
        rowsDrawn_ = 0;
        if (r.empty())
            return;
        copyCachedRows(view, r);
        for (int32_t y = r.minY; y < r.maxY;) {
            if (cached_[size_t(y)]) {
                ++y;
                continue;
            }
            int32_t end = y + 1;
            while (end < r.maxY && !cached_[size_t(end)])
                ++end;
            const norix::IntRect run{r.minX, y, r.maxX, end};
            keepUnder(view, run);
            draw(run);
            keepDrawn(view, run);
            rowsDrawn_ += end - y;
            y = end;
        }
    }

    // Rows the last paint drew rather than copied (for tests).
    int32_t rowsDrawn() const { return rowsDrawn_; }

private:
    struct Span {
        int32_t minX = 0, maxX = 0;
    };

    // Sizes the storage to the view, marks in cached_ the rows of r it can give and copies them.
    void copyCachedRows(const norix::ImageView<norix::ColorRGBA8>& view, const norix::IntRect& r);
    void keepUnder(const norix::ImageView<norix::ColorRGBA8>& view, const norix::IntRect& run);
    void keepDrawn(const norix::ImageView<norix::ColorRGBA8>& view, const norix::IntRect& run);

    norix::OwnedImage<norix::ColorRGBA8> under_, drawn_;
    std::vector<Span> spans_; // per row: the columns whose "under" and "drawn" are valid
    std::vector<uint8_t> cached_;
    int32_t rowsDrawn_ = 0;
};

// What a layer's drawing reads, compared as a whole: a change of any field forgets the cache.
template <typename Fields>
class LayerKey {
public:
    // True (and the new fields kept) when they differ from the last ones.
    bool changed(const Fields& fields)
    {
        if (known_ && fields == fields_)
            return false;
        fields_ = fields;
        known_ = true;
        return true;
    }

private:
    Fields fields_{};
    bool known_ = false;
};

} // namespace zarn
