#pragma once
// Buffered elements: widgets that draw themselves once into private images and then, on every
// frame, only blend those images into the layer over the areas being repainted. The private
// images are redrawn when the element's size changes or after it invalidated itself.
//
//   UIBufferedElementPBR  private diffuse, depth and material with one opacity mask each
//   UIBufferedElementRaw  private RGBA pixels with one opacity mask
//
// A subclass paints colours and opacities together in drawBuffered; pixels it leaves alone keep
// the neutral value and opacity 0, so the layer shows through. Blends, with o the opacity:
//   8-bit channels  (private * o + layer * (255 - o) + 127) / 255
//   depth           A = 257 * o: (private * A + layer * (65535 - A) + 32768) >> 16
// Opacity 0 leaves the layer's pixel untouched, alpha included.
//
// Threads: invalidateAll and invalidateRect [any thread] (parameter listeners): they raise the
// stale flag, then post the area. Drawing [pool worker] takes the flag (exchange) before it
// redraws, so an invalidation that arrives while drawBuffered runs is redrawn at the next frame;
// raising it before posting means the frame that sees the area also sees the flag.
#include "graphics/image.h"
#include "gui/ui_element.h"

#include <atomic>

namespace norix {

class UIBufferedElementPBR : public UIElement {
public:
    UIBufferedElementPBR(UIContext& context, uint32_t flags) : UIElement(context, flags) {}

    void invalidateAll(DrawLayer layer) override;
    void invalidateRect(const IntRect& rect, DrawLayer layer) override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;

    bool stale() const { return stale_.load(std::memory_order_acquire); }

protected:
    // [pool worker] Paints the private images (each the element's full size), already cleared to
    // diffuse (128, 128, 128, 0), depth 15000, material (128, 255, 128, 255) and opacities 0.
    virtual void drawBuffered(const ImageView<ColorRGBA8>& diffuse, const ImageView<ColorL16>& depth,
                              const ImageView<ColorRGBA8>& material, const ImageView<ColorL8>& diffuseOpacity,
                              const ImageView<ColorL8>& depthOpacity, const ImageView<ColorL8>& materialOpacity) = 0;

private:
    OwnedImage<ColorRGBA8> diffuse_;
    OwnedImage<ColorL16> depth_;
    OwnedImage<ColorRGBA8> material_;
    OwnedImage<ColorL8> diffuseOpacity_, depthOpacity_, materialOpacity_;
    std::atomic<bool> stale_{false};
};

class UIBufferedElementRaw : public UIElement {
public:
    UIBufferedElementRaw(UIContext& context, uint32_t flags) : UIElement(context, flags) {}

    void invalidateAll(DrawLayer layer) override;
    void invalidateRect(const IntRect& rect, DrawLayer layer) override;
    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;

    bool stale() const { return stale_.load(std::memory_order_acquire); }

protected:
    // [pool worker] Paints the private pixels (cleared to (0, 0, 0, 255)) and their opacity
    // (cleared to 0), each the element's full size.
    virtual void drawBuffered(const ImageView<ColorRGBA8>& pixels, const ImageView<ColorL8>& opacity) = 0;

private:
    OwnedImage<ColorRGBA8> pixels_;
    OwnedImage<ColorL8> opacity_;
    std::atomic<bool> stale_{false};
};

// The two blends, exposed for the widgets that blend the same way.
inline uint8_t blendOpacity8(uint8_t privateValue, uint8_t layerValue, uint32_t opacity)
{
    return uint8_t((privateValue * opacity + layerValue * (255 - opacity) + 127) / 255);
}
inline uint16_t blendOpacity16(uint16_t privateValue, uint16_t layerValue, uint32_t opacity)
{
    const uint32_t a = opacity * 257;
    return uint16_t((uint64_t(privateValue) * a + uint64_t(layerValue) * (65535 - a) + 32768) >> 16);
}

} // namespace norix
