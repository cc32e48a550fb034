// The editor as a user sees it while music plays: the real editor on the offscreen window with the
// real compositor, fed by the spectral engine running the demo music (drums, bass, a sung line)
// in step with the window's 15 ms timer. The live displays must stand out from the idle picture
// at every size, not only exist. Each render is written to the working folder for review.
#include "editor/zarn_gui.h"
#include "engine/parameter_list.h"
#include "engine/spectral_engine.h"
#include "engine/zarn_client.h"
#include "gui/offscreen_window.h"
#include "tests/editor/display_fixture.h"
#include "tools/demo_audio.h"
#include "tests/testkit/offscreen_screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace norix;
using namespace zarn;

// Pixels of region whose largest channel differs by at least step between the two pictures.
int32_t pixelsChangedBy(const OwnedImage<ColorRGBA8>& a, const OwnedImage<ColorRGBA8>& b, IntRect region, int step)
{
    int32_t count = 0;
    for (int32_t y = region.minY; y < region.maxY; ++y)
        for (int32_t x = region.minX; x < region.maxX; ++x) {
            const ColorRGBA8 p = a.at(x, y), q = b.at(x, y);
            count += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) >= step;
        }
    return count;
}

IntRect inset(IntRect r, int32_t by)
{
    return {r.minX + by, r.minY + by, r.maxX - by, r.maxY - by};
}

struct LiveEditor {
    static constexpr int32_t blockFrames = 256;
    std::unique_ptr<ZarnClient> client = makeClient<ZarnClient>();
    std::unique_ptr<ZarnGUI> editor;
    OffscreenWindow* window = nullptr;
    SpectralEngine engine;
    EngineParameters parameters;
    AudioBuffer music = makeDemoAudio(48000, 4.0, 2);
    size_t played = 0;

    LiveEditor(int32_t width, int32_t height)
    {
        // About 6 dB of gain reduction on the loud parts of the music, as in the reported session.
        set(param::CompThreshold, parameters.compThresholdDb = -32.0f);
        set(param::CompRatio, parameters.compRatio = 2.5f);
        parameters.makeupDb = float(client->floatParameterValue(param::Makeup));
        EditorRootServices services;
        services.windowFactory = OffscreenWindow::create;
        editor = std::make_unique<ZarnGUI>(*client, services);
        editor->openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
        window = OffscreenWindow::from(editor->editorWindow());
        if (window->width() != width)
            window->resizeClientArea(width, height, false);
        engine.reset(48000.0, blockFrames, 2, parameters);
    }
    void set(int index, double value)
    {
        auto& p = dynamic_cast<FloatParameter&>(client->parameter(index));
        p.applyHostNormalizedValue(p.valueToNormalized(value));
    }

    void settle()
    {
        for (int i = 0; i < 20; ++i)
            window->runFrame();
    }
    // Plays seconds of the music through the engine into the editor, one timer tick per 15 ms.
    void play(double seconds)
    {
        std::vector<float> outLeft(blockFrames), outRight(blockFrames);
        float* outputs[] = {outLeft.data(), outRight.data()};
        double untilTick = 0.015;
        const auto blocks = int(seconds * 48000.0 / blockFrames);
        for (int b = 0; b < blocks; ++b) {
            if (played + blockFrames > music.frames())
                played = 0;
            const float* inputs[] = {music.channels[0].data() + played, music.channels[1].data() + played};
            engine.render(inputs, 2, outputs, 2, blockFrames, parameters, editor.get());
            played += blockFrames;
            untilTick -= blockFrames / 48000.0;
            while (untilTick <= 0) {
                window->runFrame();
                untilTick += 0.015;
            }
        }
    }
    OwnedImage<ColorRGBA8> shot(const std::string& name)
    {
        window->paint(true);
        OwnedImage<ColorRGBA8> image = testkit::screenshot(*window);
        EXPECT_TRUE(displaytest::writePng(name, image.view())) << "written for review in the working folder";
        return image;
    }
    IntRect rectOf(EditorWidget w) const { return editor->widget(w)->position(); }
};

class LiveDisplays : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

// The share of each display's plot that the music must change clearly (by at least step levels
// of 255), against the idle picture. Hairline trails and spectra (the styled widths at these
// sizes) change at most a few tenths of these shares; a display that reads changes several.
struct LiveShare {
    EditorWidget display;
    int step;
    double share;
};
constexpr LiveShare kLiveShares[] = {
    {EditorWidget::gainMap, 32, 0.01},     // 48 bins' trails
    {EditorWidget::sidechainEq, 48, 0.06}, // spectrum and gain reduction
    {EditorWidget::outputEq, 48, 0.02},    // spectrum
};

TEST_P(LiveDisplays, StandOutFromTheIdlePictureWhileMusicPlays)
{
    const auto [width, height] = GetParam();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    LiveEditor live(width, height);
    live.settle();
    const OwnedImage<ColorRGBA8> idle = live.shot("live_idle_" + size + ".png");
    live.play(2.5);
    const OwnedImage<ColorRGBA8> playing = live.shot("live_music_" + size + ".png");

    const float c = float(width) / 800.0f;
    for (const LiveShare& s : kLiveShares) {
        const IntRect plot = inset(live.rectOf(s.display), int32_t(13 * c));
        const double changed = double(pixelsChangedBy(idle, playing, plot, s.step)) / (plot.width() * plot.height());
        EXPECT_GT(changed, s.share) << placementOf(s.display).name << ": share of the plot changed by " << s.step;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LiveDisplays,
                         ::testing::Values(std::pair{600, 413}, std::pair{800, 550}, std::pair{1200, 825}));

} // namespace

namespace {

// A section's neon strips light while the section is on: the lines along its display's edges
// must read as light, not as a step of two on the dark frame.
TEST(NeonStrips, LightTheirSectionsVisibly)
{
    LiveEditor live(800, 550);
    live.settle();
    const OwnedImage<ColorRGBA8> on = live.shot("neon_on_800x550.png");
    live.client->parameter(param::SidechainEqEnable).applyHostNormalizedValue(0.0);
    live.client->parameter(param::OutputEqEnable).applyHostNormalizedValue(0.0);
    live.settle();
    const OwnedImage<ColorRGBA8> off = live.shot("neon_off_800x550.png");
    for (EditorWidget strip : {EditorWidget::neonSidechainTop, EditorWidget::neonSidechainBottom,
                               EditorWidget::neonOutputTop, EditorWidget::neonOutputBottom}) {
        const IntRect r = live.rectOf(strip);
        EXPECT_GE(pixelsChangedBy(on, off, r, 24), r.width()) << placementOf(strip).name << ": every pixel lit";
        const IntRect glow{r.minX, r.minY - 3, r.maxX, r.maxY + 3};
        EXPECT_GE(pixelsChangedBy(on, off, glow, 8), 4 * r.width()) << placementOf(strip).name << ": its glow";
    }
}

// The reported case: a right-drag on the threshold shows "Comp Ratio = ...   Comp Thr = ...". The
// whole line must show in the dark window at the bottom, nothing cut at either end.
TEST(StatusLine, ARightDragOnTheThresholdShowsBothValuesWhole)
{
    for (const auto& [width, height] : {std::pair{600, 413}, std::pair{800, 550}, std::pair{1200, 825}}) {
        SCOPED_TRACE(width);
        LiveEditor live(width, height);
        live.settle();
        const IntRect map = live.rectOf(EditorWidget::gainMap);
        const UIGainMap::Handles h = live.editor->gainMap->handlePositions();
        live.window->injectPointerMove(map.minX + int32_t(h.thresholdX), map.minY + int32_t(h.thresholdY));
        live.window->injectPointerPress(PointerButton::right, false, {.rightDown = true});
        for (int i = 0; i < 6; ++i) {
            live.window->injectPointerMove(map.minX + int32_t(h.thresholdX), map.minY + int32_t(h.thresholdY) + 3 * (i + 1),
                                           {.rightDown = true});
            live.window->runFrame();
        }
        const std::string shown = live.editor->globalHint->shownText();
        EXPECT_NE(shown.find("Comp Thr = "), std::string::npos) << shown;
        EXPECT_NE(shown.find("Comp Ratio = "), std::string::npos) << shown;
        const OwnedImage<ColorRGBA8> shot = live.shot("status_line_" + std::to_string(width) + ".png");
        live.window->injectPointerRelease(PointerButton::right);

        const IntRect hint = live.rectOf(EditorWidget::globalHint);
        const float c = float(width) / 800.0f;
        const DesignRect dark = sectionOf(PanelSection::hintLine).window;
        int32_t inkMin = width, inkMax = -1;
        for (int32_t y = int32_t(dark.y1 * c) + 2; y < int32_t(dark.y2 * c) - 2; ++y)
            for (int32_t x = hint.minX; x < hint.maxX; ++x)
                if (shot.at(x, y).g > 100)
                    inkMin = std::min(inkMin, x), inkMax = std::max(inkMax, x);
        EXPECT_GT(inkMin, hint.minX) << "cut on the left: " << shown;
        EXPECT_LT(inkMax, hint.maxX - 1) << "cut on the right: " << shown;
        EXPECT_GE(float(inkMin), dark.x1 * c) << "inside the dark window";
        EXPECT_LE(float(inkMax), dark.x2 * c);
    }
}

} // namespace
