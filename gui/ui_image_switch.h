#pragma once
// UIImageSwitch: a BoolParameter shown by one of two pictures (on, off) laid over the Raw layer
// with their alpha. A click anywhere toggles it in one complete gesture (alt sets the default).
// Both pictures are resampled to the element's size on every relayout (Lanczos-3, sRGB, alpha).
//
// Threads: input and relayout [UI thread]; drawing [pool worker] reads the value atomically;
// parameterValueChanged [any thread] only invalidates.
#include "client/parameter_kinds.h"
#include "gui/value_listening_element.h"

namespace norix {

class UIImageSwitch : public ValueListeningElement {
public:
    // [UI thread] parameter and both pictures are borrowed and must outlive the switch.
    UIImageSwitch(UIContext& context, BoolParameter& parameter, const OwnedImage<ColorRGBA8>& onImage,
                  const OwnedImage<ColorRGBA8>& offImage);

    bool switchState() const { return parameter_.value(); }

    void relayout() override;
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;

private:
    BoolParameter& parameter_;
    const OwnedImage<ColorRGBA8>& onImage_;
    const OwnedImage<ColorRGBA8>& offImage_;
    OwnedImage<ColorRGBA8> onScaled_, offScaled_;
};

} // namespace norix
