#pragma once
// UIZarnSelector: the "Selectivity" picker, six segments side by side (a thin crescent on the left
// growing into a full almond on the right); a press on a segment sets the parameter to its index.
//
// Input: any button, single or double; alt sets the default wherever the press is. Each press that
// sets a value is one complete gesture. The press is always reported as unhandled, so the selector
// never becomes the dragged or focused element. Hover repaints when the segment under the pointer
// changes.
//
// Threads: input [UI thread]; drawing [pool worker] reads the value by an atomic load; listener
// callbacks [any thread] only invalidate.
#include "client/parameter_kinds.h"
#include "editor/repainting_element.h"
#include "editor/widget_painting.h"

namespace zarn {

using namespace norix;

class UIZarnSelector : public RepaintingElement {
public:
    static constexpr int32_t segmentCount = 6;

    // [UI thread] Listens to the parameter (borrowed; it must outlive the selector).
    UIZarnSelector(UIContext& context, IntegerParameter& selectivity);

    ColorRGBA8 selectedColor{90, 90, 90, 200};
    ColorRGBA8 normalColor{65, 65, 65, 200};
    ColorRGBA8 hoverColor{255, 255, 255, 255};

    int32_t hoveredSegment() const { return hoveredSegment_; }
    // The segment under element-local x, -1 when none.
    int32_t segmentAt(int32_t x) const;

    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void pointerEntered() override;
    void pointerLeft() override;
    void relayout() override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;

private:
    void paintSegment(int32_t j, ColorRGBA8 color);

    WholeElementCanvas canvas_;
    IntegerParameter& selectivity_;
    int32_t hoveredSegment_ = -1;
};

} // namespace zarn
