#pragma once
// UIDropdown: a list box for an IntegerParameter (n = max - min + 1 items) on the Raw layer.
// The element's rectangle is the open list, rows of h = trunc(height / n) pixels; closed, only
// row 0 shows (the selected item) and only it takes the pointer. A click on the closed box opens
// the list; a click on an item selects it (one complete gesture) and closes the list; a click
// elsewhere (focus lost) closes it; alt-click resets to the default. Items are text labels, or
// slices of an item picture (n pictures stacked), or both. A list too low to have rows (h = 0)
// shows and takes nothing.
//
// Threads: input [UI thread]; drawing [pool worker] reads the value atomically and holds the
// font's lock for text; notifications [any thread] only invalidate.
#include "client/parameter_kinds.h"
#include "graphics/font.h"
#include "gui/buffered_element.h"

#include <memory>
#include <string>
#include <vector>

namespace norix {

class UIDropdown : public UIBufferedElementRaw, public IParameterListener {
public:
    // [UI thread] parameter and font are borrowed and must outlive the dropdown; labels are the
    // item texts in value order (missing ones draw nothing).
    UIDropdown(UIContext& context, IntegerParameter& parameter, Font& font, std::vector<std::string> labels);

    ColorRGBA8 itemColor{13, 10, 7, 240};
    ColorRGBA8 hoverColor{145, 127, 104, 240};
    ColorRGBA8 selectedColor{100, 87, 68, 240};
    bool drawLabels = true;
    float textSize = 13.0f;
    ColorRGBA8 textColor{210, 210, 210, 230};

    // [UI thread] Takes the picture; labels are switched off (set drawLabels to show both).
    void setItemImage(OwnedImage<ColorRGBA8> image);
    bool isOpen() const { return open_; }
    int32_t itemCount() const { return parameter_.maximum() - parameter_.minimum() + 1; }
    int32_t itemHeight() const;
    // The item under an element-local y, or -1.
    int32_t itemAt(int32_t y) const;

    void relayout() override;
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void mouseMoved(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseState& state) override;
    void pointerLeft() override { invalidateAll(DrawLayer::own); }
    void focusLost() override;
    bool hitTest(int32_t x, int32_t y) override;

    void parameterValueChanged(Parameter&) override { invalidateAll(DrawLayer::own); }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}

protected:
    void drawBuffered(const ImageView<ColorRGBA8>& pixels, const ImageView<ColorL8>& opacity) override;

private:
    int32_t selected() const { return parameter_.value() - parameter_.minimum(); }
    void close();
    void select(int32_t value);

    IntegerParameter& parameter_;
    Font& font_;
    bool open_ = false;
    int32_t hoverY_ = 0;
    std::vector<std::string> labels_;
    std::unique_ptr<OwnedImage<ColorRGBA8>> itemImage_;
    OwnedImage<ColorRGBA8> scaledItemImage_;
};

} // namespace norix
