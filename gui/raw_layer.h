#pragma once
// UIRawLayer: lays one RGBA image, stretched to the element's rectangle, over the Raw layer with
// its alpha. It keeps a copy resampled to the element's size (Lanczos-3 in sRGB with alpha,
// clamped edges) and resamples only when that size changes. It never takes the pointer.
//
// Blend of every byte, alpha included, with a the source alpha:
//   floor((s * a + d * (255 - a)) / 255), computed as ((s * a + d * (255 - a)) * 32897) >> 23.
//
// When the resample can't be done (no memory for its scratch), the layer logs it, draws nothing
// and tries again at its next draw; it never blends pixels it didn't compute.
//
// Threads: drawRawLayer [pool worker] (the resample runs there, on the one worker that draws the
// element, or in prepareBandedDraw before several workers blend bands of it); everything else
// [UI thread].
#include "gui/ui_element.h"

namespace norix {

class UIRawLayer : public UIElement {
public:
    // image is borrowed: its owner keeps it, unchanged, until the layer is gone. The caller sets
    // the z-order.
    UIRawLayer(UIContext& context, const OwnedImage<ColorRGBA8>& image);

    bool hitTest(int32_t x, int32_t y) override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;
    bool prepareBandedDraw(DrawLayer layer) override;

    // The resampled copy and how many resamples were made (for the editor's tests).
    const OwnedImage<ColorRGBA8>& scaledImage() const { return scaledImage_; }
    int32_t resampleCount() const { return resampleCount_; }

private:
    bool ensureScaled(int32_t width, int32_t height);

    const OwnedImage<ColorRGBA8>& image_;
    OwnedImage<ColorRGBA8> scaledImage_;
    bool scaledValid_ = false;
    int32_t resampleCount_ = 0;
};

} // namespace norix
