/*
 * Lights the strip by filling every dirty rectangle with a flat colour on both the diffuse and
 * material maps, leaving the depth map untouched. The switch is read once per draw, so all
 * rectangles of one draw agree.
 */
#include "editor/ui_neon.h"

namespace zarn {

namespace {

void fillRect(const ImageView<ColorRGBA8>& view, const IntRect& r, ColorRGBA8 color)
{
    for (int32_t y = r.minY; y < r.maxY; ++y) {
        ColorRGBA8* row = view.row(y);
        for (int32_t x = r.minX; x < r.maxX; ++x)
            row[x] = color;
    }
}

} // namespace

UINeon::UINeon(UIContext& context, BoolParameter* parameter)
    : UIElement(context, ElementFlags::pbrLayer), parameter_(parameter)
{
    if (parameter_)
        listenTo(*parameter_, *this);
}

void UINeon::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>&,
                          const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects)
{
    const bool lit = !parameter_ || parameter_->value();
    const ColorRGBA8 diffuse = lit ? onDiffuse : offDiffuse;
    const IntRect bounds{0, 0, diffuseMap.width, diffuseMap.height};
    for (const IntRect& dirty : dirtyRects) {
        // Clipping to the map keeps fillRect's row and column loops inside the image.
        const IntRect r = dirty.intersected(bounds);
        fillRect(diffuseMap, r, diffuse);
        fillRect(materialMap, r, stripMaterial);
    }
}

} // namespace zarn
