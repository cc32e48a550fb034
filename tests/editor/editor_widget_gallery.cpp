// editor_widget_gallery <directory>: draws the editor's own small widgets into their own maps and
// writes them as PNG files for looking at (see tests/gui/gallery_output.h for the layout).
#include "editor/ui_listen_control.h"
#include "editor/ui_mirror_slider.h"
#include "editor/ui_neon.h"
#include "editor/ui_prism.h"
#include "editor/ui_width_control.h"
#include "editor/ui_zarn_selector.h"
#include "tests/gui/fake_editor.h"
#include "tests/gui/gallery_output.h"

using namespace zarn;
using namespace guitest;

int main(int argc, char** argv)
{
    // PNG files go to the first argument, or else to the working directory.
    const std::string dir = argc > 1 ? argv[1] : ".";
    // The parameters stand alone, with no client behind them; the two switches, on and off, let
    // the same widget class be drawn both lit and unlit.
    IntegerParameter selectivity{"Selectivity", "", 3, 3, 0, 5};
    LinearFloatParameter gain{"Gain", "dB", 0, -30.0, -60.0, 0.0};
    LinearFloatParameter tilt{"Tilt", "dB", 1, 2.0, -6.0, 6.0};
    LinearFloatParameter width{"Width", "%", 2, 100.0, 0.0, 400.0};
    BoolParameter on{"On", 4, true};
    BoolParameter off{"Off", 5, false};
    BoolParameter listen{"Listen", 126, true};
    guitest::FakeRoot root;
    UIContext& context = *root.context;

    auto& selector = root.makeChild<UIZarnSelector>(context, selectivity);
    selector.setPosition({0, 0, 160, 30});
    // The selector is captured first at its starting value, then at 5 while hovered.
    saveRaw(selector, dir + "/selector_raw.png");
    set(selectivity, 5);
    // The hovered widget is set along with the move, so the second capture shows the hover state
    // its file name records.
    context.hovered = &selector;
    selector.mouseMoved(40, 10, 0, 0, {});
    saveRaw(selector, dir + "/selector_5_hover1_raw.png");

    // Each neon gets its own parameter, on or off, and both go through the PBR pass.
    auto& neonOn = root.makeChild<UINeon>(context, &on);
    neonOn.setPosition({0, 0, 60, 6});
    savePbr(neonOn, dir + "/neon_on_pbr.png");
    auto& neonOff = root.makeChild<UINeon>(context, &off);
    neonOff.setPosition({0, 0, 60, 6});
    savePbr(neonOff, dir + "/neon_off_pbr.png");

    // The four band switches are on, off, on, on; the band colours have zero alpha.
    auto& prism = root.makeChild<UIPrism>(context, UIPrism::BandSwitches{on, off, on, on}, on);
    prism.bandColors = {ColorRGBA8{255, 60, 60, 0}, {60, 255, 60, 0}, {60, 60, 255, 0}, {255, 220, 60, 0}};
    prism.setPosition({0, 0, 96, 64});
    savePbr(prism, dir + "/prism_pbr.png");

    auto& slider = root.makeChild<UIRawSlider>(context, gain, &on);
    slider.setPosition({0, 0, 24, 145});
    saveRaw(slider, dir + "/slider_raw.png");
    context.hovered = &slider;
    slider.mouseMoved(12, 20, 0, 0, {});
    // Sixty steps of 0.015 s advance the hover animation by 0.9 s before the capture.
    for (int i = 0; i < 60; ++i)
        slider.stepAnimation(0.015, 0);
    saveRaw(slider, dir + "/slider_hover_ghost_raw.png");

    auto& tiltSlider = root.makeChild<UIMirrorSlider>(context, tilt);
    // The tilt slider is laid out horizontally and fills from its middle, so its initial 2 dB
    // shows as a fill to one side of the centre.
    tiltSlider.vertical = false;
    tiltSlider.fillOrigin = 0.5f;
    tiltSlider.handleStyle = 1;
    tiltSlider.handleRadiusIdle = tiltSlider.handleRadiusHot = 0.25f;
    tiltSlider.handleBandFraction = 0.25f;
    tiltSlider.handleBandColor = {30, 30, 30, 255};
    tiltSlider.setPosition({0, 0, 120, 20});
    saveRaw(tiltSlider, dir + "/tilt_slider_raw.png");

    auto& widthControl = root.makeChild<UIWidthControl>(context, width, on);
    // Each width is set and then the control is placed again before the capture; the files are
    // named by the integer value, for example width_200_raw.png.
    for (double w : {0.0, 100.0, 200.0, 400.0}) {
        set(width, w);
        widthControl.setPosition({0, 0, 32, 12});
        saveRaw(widthControl, dir + "/width_" + std::to_string(int(w)) + "_raw.png");
    }
    // After the loop the width is still 400, so this capture shows that value at three times the
    // size.
    widthControl.setPosition({0, 0, 96, 36});
    saveRaw(widthControl, dir + "/width_400_large_raw.png");

    auto& listenControl = root.makeChild<UIListenControl>(context, listen);
    listenControl.setPosition({0, 0, 30, 31});
    saveRaw(listenControl, dir + "/listen_raw.png");
    // A 0.1 s animation step comes before the larger capture, whose file name marks it as lit.
    listenControl.stepAnimation(0.1, 0);
    listenControl.setPosition({0, 0, 90, 94});
    saveRaw(listenControl, dir + "/listen_lit_large_raw.png");
    return 0;
}
