#pragma once
// UINeon: a flat light strip of the PBR layer. Its diffuse colour is onDiffuse (whose alpha is the
// emission) while its switch is on, or always when it has none, and offDiffuse otherwise; its
// material is stripMaterial either way and its depth is left as the layers below left it. No
// animation: the strip switches on the frame after its parameter changes.
//
// Threads: construction [UI thread]; drawing [pool worker] reads the switch by an atomic load;
// parameterValueChanged [any thread] only invalidates.
#include "client/parameter_kinds.h"
#include "gui/ui_element.h"

namespace zarn {

using namespace norix;

class UINeon : public UIElement, public IParameterListener {
public:
    // [UI thread] A null parameter makes a strip that is always lit; otherwise the strip listens to
    // it (borrowed; it must outlive the strip).
    UINeon(UIContext& context, BoolParameter* parameter);

    ColorRGBA8 onDiffuse{255, 0, 255, 128};
    ColorRGBA8 offDiffuse{255, 0, 255, 0};
    ColorRGBA8 stripMaterial{128, 25, 128, 255};

    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;

    void parameterValueChanged(Parameter&) override { invalidateAll(DrawLayer::own); }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}

private:
    BoolParameter* parameter_;
};

} // namespace zarn
