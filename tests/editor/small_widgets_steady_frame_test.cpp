/*
 * Paints each small widget once in full and once in two parts, so anything it builds on its first
 * paint exists, then repeats the same paints while an allocation trap is in scope. Widgets from
 * makeChild belong to the tree; the two vectors only hold pointers to them. The widgets split into
 * those drawn through RawMap and those drawn through PbrMaps, each map sized to the widgets' 48 by
 * 40 area.
 */
#include "editor/ui_listen_control.h"
#include "editor/ui_mirror_slider.h"
#include "editor/ui_neon.h"
#include "editor/ui_prism.h"
#include "editor/ui_width_control.h"
#include "editor/ui_zarn_selector.h"
#include "tests/gui/widget_fixture.h"
#include "tests/testkit/allocation_trap.h"

namespace {

using namespace zarn;
using namespace guitest;

// After its first paint, a widget repaints (whole or in parts) without touching the heap.
TEST(SmallWidgets, SteadyFramesAllocateNothing)
{
    IntegerParameter selectivity{"Selectivity", "", 3, 3, 0, 5};
    LinearFloatParameter gain{"Gain", "dB", 0, -30.0, -60.0, 0.0};
    LinearFloatParameter width{"Width", "%", 1, 100.0, 0.0, 400.0};
    BoolParameter on{"On", 2, true};
    WidgetTree tree;
    UIContext& c = tree.context();
    std::vector<UIElement*> raw{&tree.root.makeChild<UIZarnSelector>(c, selectivity),
                                &tree.root.makeChild<UIRawSlider>(c, gain, &on),
                                &tree.root.makeChild<UIMirrorSlider>(c, gain),
                                &tree.root.makeChild<UIWidthControl>(c, width, on),
                                &tree.root.makeChild<UIListenControl>(c, on)};
    std::vector<UIElement*> pbr{&tree.root.makeChild<UINeon>(c, &on),
                                &tree.root.makeChild<UIPrism>(c, UIPrism::BandSwitches{on, on, on, on}, on)};
    RawMap rawMap(48, 40);
    PbrMaps pbrMaps(48, 40);
    // One part at the top left and one at the bottom right of the 48 by 40 area, so the partial
    // repaints cover separate regions.
    const IntRect parts[] = {{0, 0, 20, 10}, {30, 20, 48, 40}};
    for (UIElement* e : raw)
        e->setPosition({0, 0, 48, 40});
    for (UIElement* e : pbr)
        e->setPosition({0, 0, 48, 40});
    auto paintAll = [&] {
        for (UIElement* e : raw) {
            rawMap.drawAll(*e);
            rawMap.draw(*e, parts);
        }
        for (UIElement* e : pbr) {
            pbrMaps.drawAll(*e);
            pbrMaps.draw(*e, parts);
        }
    };
    // The first pass may allocate. The trap then stays in scope to the end of the test, covering
    // only the second, identical pass.
    paintAll();
    testkit::AllocationTrap trap;
    paintAll();
}

} // namespace
