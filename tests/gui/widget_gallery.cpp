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
#include "gui/ui_bargraph.h"
#include "gui/ui_clickable_value.h"
#include "gui/ui_dropdown.h"
#include "gui/ui_filmstrip_knob.h"
#include "gui/ui_filmstrip_slider.h"
#include "gui/ui_image_knob.h"
#include "gui/ui_image_switch.h"
#include "gui/ui_param_hint.h"
#include "gui/ui_push_radio.h"
#include "gui/ui_radio_button_set.h"
#include "gui/ui_slider.h"
#include "gui/ui_text_box.h"
#include "gui/ui_xy_controller.h"
#include "tests/gui/fake_editor.h"
#include "tests/gui/gallery_output.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace norix;
using namespace guitest;

namespace {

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

// A knob picture strip: coverage disc, brushed diffuse, domed depth, material, spare.
ImageRGBA8 syntheticKnobStrip(int32_t s)
{
    ImageRGBA8 image;
    image.resize(5 * s, s);
    const float c = float(s - 1) / 2.0f;
    for (int32_t y = 0; y < s; ++y)
        for (int32_t x = 0; x < s; ++x) {
            const float d = std::hypot(float(x) - c, float(y) - c) / (float(s) / 2.0f);
            const uint8_t cover = uint8_t(std::clamp((0.9f - d) * 20.0f, 0.0f, 1.0f) * 255.0f);
            const bool pointer = std::fabs(float(x) - c) < 2.0f && y < s / 2 && d > 0.3f;
            image.at(x, y) = {cover, cover, cover, 255};
            image.at(s + x, y) = pointer ? ColorRGBA8{250, 120, 40, 180} : ColorRGBA8{uint8_t(90 + (x * 7 + y * 3) % 20), 95, 105, 0};
            const uint8_t dome = uint8_t(std::clamp(1.0f - d * d, 0.0f, 1.0f) * 255.0f);
            image.at(2 * s + x, y) = {dome, dome, dome, 255};
            image.at(3 * s + x, y) = {40, 220, 128, 255};
            image.at(4 * s + x, y) = {0, 0, 0, 255};
        }
    return image;
}

// A filmstrip of frames: a ring with a bright pointer turning with the frame.
ImageRGBA8 syntheticFilmstrip(int32_t frames, int32_t side)
{
    ImageRGBA8 image;
    image.resize(side, side * frames);
    const float c = float(side - 1) / 2.0f;
    for (int32_t i = 0; i < frames; ++i) {
        const float angle = -2.35f + 4.7f * float(i) / float(frames - 1);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                const float dx = float(x) - c, dy = float(y) - c, d = std::hypot(dx, dy) / c;
                const float along = dx * std::sin(angle) - dy * std::cos(angle);
                const float across = std::fabs(dx * std::cos(angle) + dy * std::sin(angle));
                ColorRGBA8 p{0, 0, 0, 0};
                if (d < 0.95f)
                    p = {70, 75, 85, 255};
                if (d < 0.95f && along > 0.0f && across < 2.0f)
                    p = {255, 170, 60, 255};
                image.at(x, side * i + y) = p;
            }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";
    Font font{embeddedFontData()};
    LinearFloatParameter gain{"Gain", " dB", 0, 0.5, 0.0, 1.0};
    BoolParameter power{"Power", 1, true};
    BoolParameter enable{"Enable", 2, false};
    Parameter* all[3] = {&gain, &power, &enable};
    // Declared before the root: the widgets detach from them when the root goes.
    LinearFloatParameter level{"Level", " dB", 3, 0.5, -24.0, 24.0};
    IntegerParameter steps{"Steps", "", 4, 2, 0, 4};
    BoolParameter bypass{"Bypass", 5, true};
    LinearFloatParameter padX{"X", "", 6, 0.3, 0.0, 1.0}, padY{"Y", "", 7, 0.7, 0.0, 1.0};
    static const std::string_view modeTexts[] = {"Off", "Soft", "Medium", "Hard", "Brick"};
    EnumParameter mode{"Mode", 8, modeTexts, 2};
    guitest::FakeRoot root;
    UIContext& context = *root.context;

    auto& knob = root.makeChild<UIKnob>(context, gain);
    knob.setPosition({0, 0, 64, 64});
    set(gain, 0.7);
    savePbr(knob, dir + "/knob_pbr.png");

    auto& grey = root.makeChild<UICondKnob>(context, gain);
    grey.setPosition({0, 0, 64, 64});
    grey.bodyStyle = KnobBodyStyle::dome;
    grey.addCondition(enable, 1);
    savePbr(grey, dir + "/cond_knob_inactive_pbr.png");

    auto& on = root.makeChild<UIOnOffSwitch>(context, power);
    on.setPosition({0, 0, 24, 40});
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
    gain.openEditGesture();
    gain.setFromEditor(0.75);
    gain.closeEditGesture();
    hint.stepAnimation(0.015, 0);
    saveRaw(hint, dir + "/hint_raw.png");
    hint.flashMessage("No more bands available.", 1500);
    saveRaw(hint, dir + "/hint_flash_raw.png");

    auto& grip = root.makeChild<UIWindowResizer>(context);
    grip.setPosition({774, 524, 800, 550});
    saveRaw(grip, dir + "/resizer_raw.png");
    grip.setPosition({0, 0, 78, 78});
    saveRaw(grip, dir + "/resizer_large_raw.png");

    set(level, 12.0);

    auto& slider = root.makeChild<UISlider>(context, level);
    slider.setPosition({0, 0, 24, 96});
    savePbr(slider, dir + "/slider_pbr.png");
    slider.handleStyle = SliderHandleStyle::ridge;
    slider.trailOrigin = 0.5f;
    set(level, -12.0);
    slider.invalidateAll(DrawLayer::own);
    savePbr(slider, dir + "/slider_centred_pbr.png");

    auto& paramHint = root.makeChild<UIParamHint>(context, font, level);
    paramHint.setPosition({0, 0, 64, 22});
    level.openEditGesture();
    level.setFromEditor(6.5);
    for (int i = 0; i < 20; ++i)
        paramHint.stepAnimation(0.015, 0);
    savePbr(paramHint, dir + "/param_hint_pbr.png");
    paramHint.setVisibility(0.35f);
    paramHint.invalidateAll(DrawLayer::own);
    savePbr(paramHint, dir + "/param_hint_rising_pbr.png");
    level.closeEditGesture();

    auto& box = root.makeChild<UITextBox>(context, font, 13);
    box.setPosition({0, 0, 96, 22});
    box.mouseDown(1, 1, PointerButton::left, false, {});
    for (KeyCode k : {upperLetterKey('P'), lowerLetterKey('r'), lowerLetterKey('e'), lowerLetterKey('s'),
                      lowerLetterKey('e'), lowerLetterKey('t'), KeyCode::space, digitKey(4), digitKey(2)})
        box.keyPressed(k);
    savePbr(box, dir + "/text_box_pbr.png");

    const ImageRGBA8 knobStrip = syntheticKnobStrip(64);
    auto& imageKnob = root.makeChild<UIImageKnob>(context, level, knobStrip);
    imageKnob.setPosition({0, 0, 64, 64});
    savePbr(imageKnob, dir + "/image_knob_pbr.png");

    const std::vector<ColorRGBA8> leds = {{250, 60, 40, 0}, {250, 200, 40, 0}, {250, 200, 40, 0}, {90, 240, 90, 0},
                                          {90, 240, 90, 0}, {90, 240, 90, 0},  {90, 240, 90, 0},  {90, 240, 90, 0}};
    auto& meter = root.makeChild<UIBargraph>(context, 4, leds, -48.0f, 0.0f);
    meter.setPosition({0, 0, 48, 96});
    const float levels[4] = {-30.0f, -12.0f, -3.0f, 0.0f};
    meter.pushLevels(levels);
    savePbr(meter, dir + "/bargraph_pbr.png");

    auto& radioSet = root.makeChild<UIRadioButtonSet>(context, steps);
    radioSet.setPosition({0, 0, 24, 100});
    for (int i = 0; i < 100; ++i)
        radioSet.stepAnimation(0.015, 0);
    savePbr(radioSet, dir + "/radio_set_pbr.png");

    auto& push = root.makeChild<UIPushRadio>(context, steps, 5);
    push.setPosition({0, 0, 120, 24});
    const IntRect pads[5] = {{2, 2, 22, 22}, {26, 2, 46, 22}, {50, 2, 70, 22}, {74, 2, 94, 22}, {98, 2, 118, 22}};
    push.setButtonAreas(pads);
    for (int i = 0; i < 100; ++i)
        push.stepAnimation(0.015, 0);
    savePbr(push, dir + "/push_radio_pbr.png");

    auto& dot = root.makeChild<UIClickableValue>(context, level, 0.0f);
    dot.setPosition({0, 0, 16, 16});
    dot.radius = 5.0f;
    dot.color = {230, 230, 240, 90};
    savePbr(dot, dir + "/clickable_value_pbr.png");

    ImageRGBA8 onPicture = syntheticLogo(), offPicture = syntheticLogo();
    for (int32_t y = 0; y < offPicture.height(); ++y)
        for (int32_t x = 0; x < offPicture.width(); ++x)
            if (offPicture.at(x, y).a)
                offPicture.at(x, y) = {90, 90, 100, 255};
    auto& imageSwitch = root.makeChild<UIImageSwitch>(context, bypass, onPicture, offPicture);
    imageSwitch.setPosition({0, 0, 64, 32});
    saveRaw(imageSwitch, dir + "/image_switch_on_raw.png");
    set(bypass, false);
    saveRaw(imageSwitch, dir + "/image_switch_off_raw.png");

    const ImageRGBA8 film = syntheticFilmstrip(31, 48);
    auto& filmKnob = root.makeChild<UIFilmstripKnob>(context, NumericParameterRef(level), film, 31);
    filmKnob.setPosition({0, 0, 64, 64});
    saveRaw(filmKnob, dir + "/filmstrip_knob_raw.png");
    auto& filmSlider = root.makeChild<UIFilmstripSlider>(context, NumericParameterRef(level), film, 31);
    filmSlider.setPosition({0, 0, 40, 40});
    set(level, 24.0);
    saveRaw(filmSlider, dir + "/filmstrip_slider_raw.png");

    auto& xy = root.makeChild<UIXYController>(context, padX, padY);
    xy.setPosition({0, 0, 120, 80});
    xy.dotRadius = 3.0f;
    saveRaw(xy, dir + "/xy_pad_raw.png");

    auto& dropdown = root.makeChild<UIDropdown>(context, mode, font,
                                                std::vector<std::string>{"Off", "Soft", "Medium", "Hard", "Brick"});
    dropdown.setPosition({0, 0, 80, 100});
    saveRaw(dropdown, dir + "/dropdown_closed_raw.png");
    dropdown.mouseDown(5, 5, PointerButton::left, false, {});
    saveRaw(dropdown, dir + "/dropdown_open_raw.png");
    return 0;
}
