/*
 * Paints the four bands as filled polygons on a canvas that relayout sizes to the element. Each
 * band's colour and glow are read from the switches once per draw, before painting starts.
 */
#include "editor/ui_prism.h"

namespace zarn {

UIPrism::UIPrism(UIContext& context, const BandSwitches& bandSwitches, BoolParameter& masterSwitch)
    : UIElement(context, ElementFlags::pbrLayer), bandSwitches_(bandSwitches), masterSwitch_(masterSwitch)
{
    for (BoolParameter& band : bandSwitches_)
        listenTo(band, *this);
    listenTo(masterSwitch_, *this);
}

ColorRGBA8 UIPrism::bandPaint(int32_t i) const
{
    ColorRGBA8 c = bandColors[size_t(i)];
    // A band whose switch is off stays at emissiveOff whatever the master says; an on band gets
    // emissiveMasterOff while the master is off and emissiveOn otherwise.
    c.a = !bandSwitches_[size_t(i)].get().value() ? emissiveOff : !masterSwitch_.value() ? emissiveMasterOff : emissiveOn;
    return c;
}

void UIPrism::drawPBRLayer(const ImageView<ColorRGBA8>& diffuseMap, const ImageView<ColorL16>&,
                           const ImageView<ColorRGBA8>&, std::span<const IntRect> dirtyRects)
{
    const std::array<ColorRGBA8, bandCount> paint{bandPaint(0), bandPaint(1), bandPaint(2), bandPaint(3)};
    const IntRect p = position();
    const float w = float(p.width()), h = float(p.height());
    canvas_.paint(diffuseMap, dirtyRects, [&] {
        // Each band spans a quarter of the left edge and a quarter of the bottom edge. For a 100
        // by 100 element, band 1 runs from y 25..50 on the left to x 50..75 at the bottom.
        fillPolygon(canvas_.canvas(), {{0, 0}, {0, h / 4}, {3 * w / 4, h}, {w, h}}, paint[0]);
        fillPolygon(canvas_.canvas(), {{0, h / 4}, {0, h / 2}, {w / 2, h}, {3 * w / 4, h}}, paint[1]);
        fillPolygon(canvas_.canvas(), {{0, h / 2}, {0, 3 * h / 4}, {w / 4, h}, {w / 2, h}}, paint[2]);
        fillPolygon(canvas_.canvas(), {{0, 3 * h / 4}, {w / 4, h}, {0, h}}, paint[3]);
    });
}

void UIPrism::relayout()
{
    canvas_.fit(position().width(), position().height());
}

} // namespace zarn
