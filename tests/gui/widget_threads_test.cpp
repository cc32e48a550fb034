// Widgets drawing while another thread automates their parameters (run under ThreadSanitizer).
#include "graphics/embedded_font.h"
#include "gui/ui_cond_knob.h"
#include "gui/ui_cond_switch.h"
#include "gui/ui_global_hint.h"
#include "gui/ui_label.h"
#include "tests/gui/widget_fixture.h"
#include "tests/testkit/polling.h"

#include <atomic>
#include <thread>

namespace {

using namespace norix;
using namespace guitest;

TEST(WidgetThreads, DrawingWhileAnotherThreadAutomatesTheParameters)
{
    Font font{embeddedFontData()};
    LinearFloatParameter gain{"Gain", "dB", 0, 0.5, 0.0, 1.0};
    IntegerParameter mode{"Mode", "", 1, 0, 0, 4};
    BoolParameter enable{"Enable", 2, true};
    BoolParameter bypass{"Bypass", 3, false};
    Parameter* all[4] = {&gain, &mode, &enable, &bypass};
    WidgetTree tree;
    auto& knob = tree.root.makeChild<UICondKnob>(tree.context(), gain);
    knob.setPosition({0, 0, 40, 40});
    knob.addCondition(enable, 1);
    auto& stepped = tree.root.makeChild<UIKnob>(tree.context(), mode);
    stepped.setPosition({40, 0, 80, 40});
    auto& toggle = tree.root.makeChild<UICondSwitch>(tree.context(), bypass);
    toggle.setPosition({80, 0, 100, 40});
    toggle.addCondition(mode, 2);
    auto& hint = tree.root.makeChild<UIGlobalHint>(tree.context(), std::span<Parameter* const>(all), font);
    hint.setPosition({0, 40, 200, 60});
    auto& label = tree.root.makeChild<UILabel>(tree.context(), font, "Zarn");
    label.setPosition({100, 0, 160, 40});

    // The user holds a gesture open on the gain, so automation of it composes the hint's line.
    gain.openEditGesture();
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        for (int i = 0; !stop.load(); ++i) {
            for (Parameter* p : all)
                p->applyHostNormalizedValue(double(i % 17) / 16.0);
        }
    });
    std::atomic<int> labelFrames{0};
    std::thread otherWorker([&] { // the label shares the font with the hint
        PbrMaps maps(60, 40);
        while (!stop.load()) {
            maps.drawAll(label);
            labelFrames.fetch_add(1);
        }
    });
    PbrMaps knobMaps(40, 40), switchMaps(20, 40);
    RawMap hintMap(200, 20);
    for (int frame = 0; frame < 300; ++frame) {
        tree.root.animateTree(0.015, frame * 0.015);
        knobMaps.drawAll(knob);
        knobMaps.drawAll(stepped);
        switchMaps.drawAll(toggle);
        hintMap.drawAll(hint);
        if (frame % 50 == 0)
            hint.flashMessage("busy", 30);
        drain(tree.context().pbrAreas);
        drain(tree.context().rawAreas);
    }
    ASSERT_TRUE(testkit::pollUntil([&] { return labelFrames.load() > 0; }));
    stop.store(true);
    automation.join();
    otherWorker.join();
    gain.closeEditGesture();
    EXPECT_TRUE(knob.active() == 0 || knob.active() == 1);
}

} // namespace
