#pragma once
// UILogo: an image stretched to the element on the diffuse map, glowing while hovered, opening
// `link` when clicked. Depth and material stay as the layers below left them.
//
// Drawing, per pixel p of the resampled image with coverage a = p.alpha over the diffuse pixel d:
//   colour    r, g, b = floor((p * a + d * (255 - a)) / 255)   (straight-alpha "over")
//   emission  E = min(255, emissiveBase + ((255 * s + 128) >> 8)) is a fully covered pixel's, with
//             s = trunc(emissiveIdle * (1 - glow) + emissiveHovered * glow + 0.5); it goes over the
//             background's emission by the same coverage: floor((E * a + d.a * (255 - a)) / 255),
//             so the glow of whatever lies behind transparent parts of the logo is kept.
//
// Threads: input, relayout and animation [UI thread]; drawing [pool worker].
#include "gui/ui_element.h"

#include <string>

namespace norix {

class UILogo : public UIElement {
public:
    // [UI thread] Takes the decoded image (straight alpha).
    UILogo(UIContext& context, ImageRGBA8 image);

    std::string link = "https://example.com/";
    float animationSpeed = 30.0f; // per second
    uint8_t emissiveBase = 0;
    uint8_t emissiveHovered = 40; // emission scale at glow 1, out of 256
    uint8_t emissiveIdle = 0;     // the same at glow 0

    float glow() const { return glow_; }
    const ImageRGBA8& scaledImage() const { return scaledImage_; }

    // Resamples the image to the element's size (Lanczos-3, clamped edges).
    void relayout() override;
    // Any point, any button: opens the link. The second press of a double click opens nothing.
    bool mouseDown(int32_t x, int32_t y, PointerButton button, bool isDoubleClick, const MouseState& state) override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

private:
    ImageRGBA8 image_;
    ImageRGBA8 scaledImage_;
    float glow_ = 0.0f;
};

} // namespace norix
