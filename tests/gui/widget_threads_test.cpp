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
    // Five widgets share one context, and the hint watches all four parameters. The knob's
    // condition reads enable and the switch's reads mode, so automation also flips their
    // conditions.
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
    // Writes one value to every parameter as fast as it can, cycling through 17 levels from 0 to
    // 1, until stop is set.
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
    // Each of the 300 frames animates, draws every widget and drains the dirty areas. The hint
    // flashes every 50 frames, so its message path also runs during the race.
    for (int frame = 0; frame < 300; ++frame) {
        tree.root.animateTree(0.015, frame * 0.015);
        knobMaps.drawAll(knob);
        knobMaps.drawAll(stepped);
        switchMaps.drawAll(toggle);
        hintMap.drawAll(hint);
        if (frame % 50 == 0)
            hint.flashMessage("busy", 30);
        // Each frame's queued areas are dropped, so the next frame starts with empty lists.
        drain(tree.context().pbrAreas);
        drain(tree.context().rawAreas);
    }
    // The label thread must have drawn at least once before stopping, or the font would never have
    // been shared during the run.
    ASSERT_TRUE(testkit::pollUntil([&] { return labelFrames.load() > 0; }));
    // Both threads are joined before gain's gesture closes and before the parameters go out of
    // scope.
    stop.store(true);
    automation.join();
    otherWorker.join();
    gain.closeEditGesture();
    // After the race, the knob's active state must still be one of its two values.
    EXPECT_TRUE(knob.active() == 0 || knob.active() == 1);
}

} // namespace

#include "gui/ui_logo.h"
#include "gui/ui_window_resizer.h"
#include "tests/testkit/allocation_trap.h"

namespace {

// Once every widget has drawn a frame (glyphs cached, canvas storage grown), drawing, animating
// and listening to automation allocate nothing.
TEST(WidgetThreads, SteadyFramesAllocateNothing)
{
    Font font{embeddedFontData()};
    LinearFloatParameter gain{"Gain", "dB", 0, 0.5, 0.0, 1.0};
    BoolParameter power{"Power", 1, true};
    Parameter* all[2] = {&gain, &power};
    ImageRGBA8 logoImage;
    logoImage.resize(8, 8);
    // An 8 x 8 logo whose alpha rises by 30 per column.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            logoImage.at(x, y) = {200, 100, 50, uint8_t(x * 30)};
    WidgetTree tree;
    auto& knob = tree.root.makeChild<UICondKnob>(tree.context(), gain);
    knob.addCondition(power, 1);
    auto& toggle = tree.root.makeChild<UICondSwitch>(tree.context(), power);
    auto& logo = tree.root.makeChild<UILogo>(tree.context(), std::move(logoImage));
    auto& label = tree.root.makeChild<UILabel>(tree.context(), font, "Zarn");
    auto& hint = tree.root.makeChild<UIGlobalHint>(tree.context(), std::span<Parameter* const>(all), font);
    auto& grip = tree.root.makeChild<UIWindowResizer>(tree.context());
    UIElement* pbr[] = {&knob, &toggle, &logo, &label};
    // These widgets draw into the Raw layer; the four above draw PBR maps.
    UIElement* raw[] = {&hint, &grip};
    for (UIElement* e : pbr)
        e->setPosition({0, 0, 40, 40});
    for (UIElement* e : raw)
        e->setPosition({0, 0, 40, 40});
    PbrMaps maps(40, 40);
    RawMap rawMap(40, 40);
    // A single list, reused by every frame, receives both drained area lists.
    RectList drained;
    // The open gesture on gain has the hint compose its line from the automated values in every
    // frame.
    gain.openEditGesture();
    auto frame = [&](double value) {
        gain.applyHostNormalizedValue(value);
        tree.root.animateTree(0.015, 0);
        for (UIElement* e : pbr)
            maps.drawAll(*e);
        for (UIElement* e : raw)
            rawMap.drawAll(*e);
        drained.resize(0);
        tree.context().pbrAreas.drainInto(drained);
        tree.context().rawAreas.drainInto(drained);
    };
    for (int i = 0; i < 5; ++i) // the same values as below: their glyphs are cached from now on
        frame(0.3 + 0.1 * i);
    {
        // Only the five repeated frames run inside the trap's scope; the warm-up frames above are
        // excluded.
        testkit::AllocationTrap trap;
        for (int i = 0; i < 5; ++i)
            frame(0.3 + 0.1 * i);
    }
    // The gesture is closed after the trap's scope ends.
    gain.closeEditGesture();
}

} // namespace
