/*
 * Draws a decoded straight-alpha image stretched to the element, opens the link on a click and
 * glows while hovered or dragged. relayout resamples the source into scaledImage_ at the element's
 * size. stepAnimation eases glow_ toward 1 or 0 and repaints while it moves. drawPBRLayer reads
 * both on a pool worker and blends the scaled pixels over the diffuse map inside each dirty
 * rectangle, with an emission derived from glow_.
 */
#include "gui/ui_logo.h"

#include "graphics/blend.h"
#include "gui/easing.h"
#include "gui/ui_context.h"
#include "platform/link_opener.h"

#include <algorithm>
#include <cmath>

namespace norix {

UILogo::UILogo(UIContext& context, ImageRGBA8 image)
    : UIElement(context, ElementFlags::pbrLayer | ElementFlags::animated), image_(std::move(image))
{
}

void UILogo::relayout()
{
    const IntRect p = position();
    // The target takes the element's size first; with a zero-sized element or an empty source no
    // resampling runs.
    scaledImage_.resize(p.width(), p.height());
    if (scaledImage_.empty() || image_.empty())
        return;
    if (!context().ownedBlockRef().resize(image_.view(), scaledImage_.view(), ResizeFilter::lanczos3))
        scaledImage_.release(); // no scratch: draw nothing rather than stale pixels
}

bool UILogo::mouseDown(int32_t, int32_t, PointerButton, bool isDoubleClick, const MouseState&)
{
    // The second press of a double click still returns true, so it is taken without opening the
    // link a second time.
    if (!isDoubleClick)
        platform::openLinkInBrowser(link);
    return true;
}

void UILogo::stepAnimation(double dt, double)
{
    UIContext& ui = context();
    // Dragging keeps the glow on even after the pointer leaves the element.
    const float target = ui.dragged == this || ui.hovered == this ? 1.0f : 0.0f;
    if (easeTowards(glow_, target, animationSpeed, dt))
        invalidateAll(DrawLayer::own);
}

void UILogo::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>&,
                          const ImageView<ColorRGBA8>&, std::span<const IntRect> dirtyRects)
{
    // At glow 0.5 with the defaults (idle 0, hovered 40), s = trunc(20 + 0.5) = 20, and emission =
    // min(255, 0 + (5100 + 128) >> 8) = 20.
    const uint32_t s = uint32_t(float(emissiveIdle) * (1.0f - glow_) + float(emissiveHovered) * glow_ + 0.5f);
    const uint8_t emission = uint8_t(std::min<uint32_t>(255, emissiveBase + ((255 * s + 128) >> 8)));
    const IntRect image{0, 0, scaledImage_.width(), scaledImage_.height()};
    for (const IntRect& r : dirtyRects) {
        // Clipping to the scaled image keeps x and y inside its rows whatever the dirty rectangle
        // covers.
        const IntRect area = r.intersected(image);
        for (int32_t y = area.minY; y < area.maxY; ++y) {
            const ColorRGBA8* logo = scaledImage_.row(y);
            ColorRGBA8* diffuse = diffuseMap.row(y);
            for (int32_t x = area.minX; x < area.maxX; ++x) {
                const ColorRGBA8 p = logo[x];
                blend8(diffuse[x], {p.r, p.g, p.b, emission}, p.a);
            }
        }
    }
}

} // namespace norix
