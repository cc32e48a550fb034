#pragma once
// UIPrism: a decorative fan of four coloured bands on the PBR layer, spreading from the element's
// left edge to its bottom edge. Each band glows according to its own switch, dimmed while the
// master switch is off. Only the diffuse map is painted (colour plus emission in alpha).
//
// Threads: construction and input [UI thread]; drawing [pool worker] reads the switches by atomic
// loads; parameterValueChanged [any thread] only invalidates.
#include "client/parameter_kinds.h"
#include "editor/widget_painting.h"
#include "gui/ui_element.h"

#include <array>
#include <functional>

namespace zarn {

using namespace norix;

class UIPrism : public UIElement, public IParameterListener {
public:
    static constexpr int32_t bandCount = 4;
    using BandSwitches = std::array<std::reference_wrapper<BoolParameter>, bandCount>;

    // [UI thread] Listens to the four band switches and the master (all borrowed; they must
    // outlive the prism).
    UIPrism(UIContext& context, const BandSwitches& bandSwitches, BoolParameter& masterSwitch);

    std::array<ColorRGBA8, bandCount> bandColors{}; // alpha bytes unused
    uint8_t emissiveOn = 240;
    uint8_t emissiveMasterOff = 210;
    uint8_t emissiveOff = 90;

    // The colour band i is painted with now.
    ColorRGBA8 bandPaint(int32_t i) const;

    // Swallows presses so that nothing under the decoration reacts to them.
    bool mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState&) override { return true; }
    void pointerEntered() override { invalidateAll(DrawLayer::own); }
    void pointerLeft() override { invalidateAll(DrawLayer::own); }
    void relayout() override;
    void drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                      const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects) override;

    void parameterValueChanged(Parameter&) override { invalidateAll(DrawLayer::own); }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}

private:
    WholeElementCanvas canvas_;
    BandSwitches bandSwitches_;
    BoolParameter& masterSwitch_;
};

} // namespace zarn
