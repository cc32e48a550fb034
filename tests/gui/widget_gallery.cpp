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
#include "tests/graphics/png_writer.h"
#include "tests/gui/fake_editor.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace norix;

namespace {

constexpr int zoom = 3;
constexpr int gap = 4;

struct Sheet {
    int32_t w, h;
    std::vector<uint8_t> rgb;
    Sheet(int32_t w, int32_t h) : w(w), h(h), rgb(size_t(w) * h * 3, 24) {}
    void put(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int dy = 0; dy < zoom; ++dy)
            for (int dx = 0; dx < zoom; ++dx) {
                uint8_t* p = &rgb[(size_t(y * zoom + dy) * w + size_t(x * zoom + dx)) * 3];
                p[0] = r, p[1] = g, p[2] = b;
            }
    }
    void save(const std::string& path) const
    {
        const std::vector<uint8_t> png = test::makePng(uint32_t(w), uint32_t(h), 8, 2, rgb);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        std::printf("%s\n", path.c_str());
    }
};

void savePbr(UIElement& e, const std::string& path)
{
    const int32_t w = e.position().width(), h = e.position().height();
    ImageRGBA8 diffuse, material;
    ImageL16 depth;
    diffuse.resize(w, h), material.resize(w, h), depth.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            diffuse.at(x, y) = {40, 42, 48, 0};
            material.at(x, y) = {128, 255, 128, 255};
            depth.at(x, y) = {15000};
        }
    const IntRect all{0, 0, w, h};
    e.drawPBRLayer(diffuse.view(), depth.view(), material.view(), {&all, 1});
    const int32_t cell = w + gap;
    Sheet sheet(4 * cell * zoom, h * zoom);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ColorRGBA8 d = diffuse.at(x, y), m = material.at(x, y);
            const uint8_t z = uint8_t(depth.at(x, y).l >> 8);
            sheet.put(x, y, d.r, d.g, d.b);
            sheet.put(cell + x, y, d.a, d.a, d.a);
            sheet.put(2 * cell + x, y, z, z, z);
            sheet.put(3 * cell + x, y, m.r, m.g, m.b);
        }
    sheet.save(path);
}

void saveRaw(UIElement& e, const std::string& path)
{
    const int32_t w = e.position().width(), h = e.position().height();
    ImageRGBA8 raw;
    raw.resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            raw.at(x, y) = {30, 32, 38, 255}; // Raw widgets draw straight into the lit frame
    const IntRect all{0, 0, w, h};
    e.drawRawLayer(raw.view(), {&all, 1});
    Sheet sheet(w * zoom, h * zoom);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const ColorRGBA8 c = raw.at(x, y);
            sheet.put(x, y, c.r, c.g, c.b);
        }
    sheet.save(path);
}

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

template <typename P, typename V>
void set(P& p, V v)
{
    p.openEditGesture();
    p.setFromEditor(v);
    p.closeEditGesture();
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
    return 0;
}
