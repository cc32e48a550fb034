#pragma once
// UIImageKnob: a UIKnob whose body is a picture. The strip holds five square panels side by side:
// 0 coverage (red), 1 diffuse, 2 depth (grey level), 3 material, 4 unused. Each relayout
// resamples them to the element's size; each paint turns them clockwise by the value's angle
// (measured from straight up) about the knob's centre and blends them into the maps with the
// coverage as weight. The trail and every gesture are the knob's.
//
// A strip narrower than five pixels has no panels: the knob then paints its trail only.
//
// Threads: as UIKnob; relayout [UI thread] uses the context's shared resizer.
#include "gui/ui_knob.h"

namespace norix {

class UIImageKnob : public UIKnob {
public:
    // [UI thread] strip is borrowed and must outlive the knob, unchanged.
    UIImageKnob(UIContext& context, FloatParameter& parameter, const OwnedImage<ColorRGBA8>& strip);
    UIImageKnob(UIContext& context, IntegerParameter& parameter, const OwnedImage<ColorRGBA8>& strip);

    bool drawDiffuse = true;
    bool drawDepth = true;
    bool drawMaterial = true;

    void relayout() override;

protected:
    void paintBody(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>& depthMap,
                   const ImageView<ColorRGBA8>& materialMap, std::span<const IntRect> dirtyRects,
                   const PaintColours& colours, float valueAngle) const override;

private:
    bool panelsReady() const;

    const OwnedImage<ColorRGBA8>& strip_;
    OwnedImage<ColorL16> panelScratch_;
    OwnedImage<ColorL16> coverageMap_;
    OwnedImage<ColorL16> depthMap_;
    OwnedImage<ColorRGBA8> diffuseMap_;
    OwnedImage<ColorRGBA8> materialMap_;
};

} // namespace norix
