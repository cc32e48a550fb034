// widget_gallery <directory>: draws every widget into its own maps and writes them as PNG files,
// for looking at: <name>_pbr.png shows the diffuse colour, the emission (diffuse alpha), the depth
// and the material map side by side; <name>_raw.png shows a Raw-layer widget drawn over a dark frame.
// Pixels are enlarged three times.
#include "graphics/embedded_font.h"
#include "gui/ui_cond_knob.h"
#include "gui/ui_cond_switch.h"
#include "gui/ui_global_hint.h"
#include "gui/ui_label.h"
#include "gui/ui_logo.h"
#include "gui/ui_window_resizer.h"
#include "tests/gui/fake_editor.h"
#include "tests/gui/gallery_output.h"

#include <cmath>
#include <string>

using namespace norix;
using namespace guitest;

namespace {

// Builds a 64 x 32 image: an orange ring between radius 9 and 14 around (16, 16), beside a bar
// covering x 35 to 59 and y 12 to 19. All other pixels are fully transparent.
ImageRGBA8 syntheticLogo()
{
    ImageRGBA8 image;
    image.resize(64, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) - 16.0f, float(y) - 16.0f);
            const bool ring = d > 9.0f && d < 14.0f;
            const bool bar = x > 34 && x < 60 && y > 11 && y < 20;
            image.at(x, y) = ring || bar ? ColorRGBA8{240, 120, 60, 255} : ColorRGBA8{0, 0, 0, 0};
        }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Files go to the current directory when no argument is given.
    const std::string dir = argc > 1 ? argv[1] : ".";
    Font font{embeddedFontData()};
    LinearFloatParameter gain{"Gain", " dB", 0, 0.5, 0.0, 1.0};
    BoolParameter power{"Power", 1, true};
    BoolParameter enable{"Enable", 2, false};
    // The three parameters the global hint watches.
    Parameter* all[3] = {&gain, &power, &enable};
    guitest::FakeRoot root;
    UIContext& context = *root.context;

    auto& knob = root.makeChild<UIKnob>(context, gain);
    knob.setPosition({0, 0, 64, 64});
    set(gain, 0.7);
    savePbr(knob, dir + "/knob_pbr.png");

    auto& grey = root.makeChild<UICondKnob>(context, gain);
    grey.setPosition({0, 0, 64, 64});
    grey.bodyStyle = KnobBodyStyle::dome;
    // enable starts false, so the condition on value 1 is not met when this knob is saved.
    grey.addCondition(enable, 1);
    savePbr(grey, dir + "/cond_knob_inactive_pbr.png");

    auto& on = root.makeChild<UIOnOffSwitch>(context, power);
    on.setPosition({0, 0, 24, 40});
    // 100 steps of 0.015 s let the switch's animation settle before each save.
    for (int i = 0; i < 100; ++i)
        on.stepAnimation(0.015, 0);
    savePbr(on, dir + "/switch_on_pbr.png");
    set(power, false);
    for (int i = 0; i < 100; ++i)
        on.stepAnimation(0.015, 0);
    savePbr(on, dir + "/switch_off_pbr.png");

    auto& logo = root.makeChild<UILogo>(context, syntheticLogo());
    logo.setPosition({0, 0, 96, 48});
    savePbr(logo, dir + "/logo_pbr.png");
    logo.emissiveIdle = 200; // the glow, as if hovered with a strong theme
    savePbr(logo, dir + "/logo_glow_pbr.png");

    auto& label = root.makeChild<UILabel>(context, font, "Pelmar Zarn");
    label.setInkColor({235, 235, 240, 60});
    label.setPosition({0, 0, 120, 28});
    savePbr(label, dir + "/label_pbr.png");

    auto& hint = root.makeChild<UIGlobalHint>(context, std::span<Parameter* const>(all), font);
    hint.setPosition({0, 0, 240, 24});
    // Editing gain inside a gesture and taking one animation step give the hint a value to show
    // before it is saved.
    gain.openEditGesture();
    gain.setFromEditor(0.75);
    gain.closeEditGesture();
    hint.stepAnimation(0.015, 0);
    saveRaw(hint, dir + "/hint_raw.png");
    // The flashed message is saved as a second, separate image.
    hint.flashMessage("No more bands available.", 1500);
    saveRaw(hint, dir + "/hint_flash_raw.png");

    auto& grip = root.makeChild<UIWindowResizer>(context);
    grip.setPosition({774, 524, 800, 550});
    saveRaw(grip, dir + "/resizer_raw.png");
    // The same grip is saved at its usual 26 x 26 corner and again enlarged to 78 x 78.
    grip.setPosition({0, 0, 78, 78});
    saveRaw(grip, dir + "/resizer_large_raw.png");
    return 0;
}
