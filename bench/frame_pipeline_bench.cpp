// The editor's frame pipeline on an offscreen window with the PBR background (synthetic assets at
// 1600 x 1100), twenty buffered PBR widgets, an overlay layer and the colour correction:
//   BM_FullRepaint     the whole editor invalidated, split by stage (ms per frame as counters)
//   BM_FirstFrame      editor made, window opened, first frame (decode, resample, light all)
//   BM_ResizeStep      the window steps between two editor sizes, one frame each
//   BM_OneWidget       one widget repaints itself (a knob turned)
//   BM_HoverStorm      twenty small areas over the editor in one frame
//   BM_RawOnly         a Raw-only area (no lighting)
// Arguments: editor width, height, workers. Wall-clock time (the UI thread waits for the pool).
#include "core/fp_control.h"
#include "gui/buffered_element.h"
#include "gui/color_correction.h"
#include "gui/offscreen_window.h"
#include "gui/pbr_background.h"
#include "gui/raw_layer.h"
#include "tests/gui/background_assets.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using namespace norix;
using Clock = std::chrono::steady_clock;

// A function-local static, built on first call and shared by every editor. BM_FirstFrame calls it
// before its loop so that building the assets stays outside the timing.
const guitest::SyntheticAssets& assets()
{
    static const guitest::SyntheticAssets shipped(1600, 1100);
    return shipped;
}

SizeRules editorRules()
{
    // The base size is 800 x 550 with these scale factors. BM_ResizeStep steps to 1.1 (880 x 605)
    // or 1.75 (1400 x 963).
    return SizeRules::listed(800, 550, {1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f});
}

using Knob = guitest::Dome;

// Times each stage of renderFrame.
class TimedEditor : public PBRBackgroundGUI {
public:
    // These are indices into seconds. stageCount sizes the array and the counter names, so it must
    // stay last.
    enum Stage { pbrDraw, mipmaps, lighting, raw, convert, blit, stageCount };
    TimedEditor(const EditorRootServices& services) : PBRBackgroundGUI(editorRules(), assets().spans(), services) {}

    // Each override calls the base method unchanged and adds its wall-clock duration to the
    // matching stage.
    void renderPBRElements() override { timed(pbrDraw, [&] { PBRBackgroundGUI::renderPBRElements(); }); }
    void rebuildMipmaps() override { timed(mipmaps, [&] { PBRBackgroundGUI::rebuildMipmaps(); }); }
    void compositeAreas(const ImageView<ColorRGBA8>& out) override
    {
        timed(lighting, [&] { PBRBackgroundGUI::compositeAreas(out); });
    }
    void renderRawElements() override { timed(raw, [&] { PBRBackgroundGUI::renderRawElements(); }); }
    void convertPixels(WindowPixelFormat f) override { timed(convert, [&] { PBRBackgroundGUI::convertPixels(f); }); }
    void blitToWindow(WindowPixelFormat f) override { timed(blit, [&] { PBRBackgroundGUI::blitToWindow(f); }); }
    // Measures the whole frame. The part not covered by the six stages becomes copy_etc_ms.
    void renderFrame(WindowPixelFormat f) override
    {
        const auto start = Clock::now();
        PBRBackgroundGUI::renderFrame(f);
        frameSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }

    // These totals accumulate across frames until resetTimes, and addStageCounters divides them by
    // the iteration count.
    double seconds[stageCount] = {};
    double frameSeconds = 0;

private:
    template <typename F>
    void timed(Stage stage, F&& f)
    {
        const auto start = Clock::now();
        f();
        seconds[stage] += std::chrono::duration<double>(Clock::now() - start).count();
    }
};

struct Editor {
    std::unique_ptr<TimedEditor> root;
    OffscreenWindow* window = nullptr;
    std::vector<Knob*> knobs;
    OwnedImage<ColorRGBA8> overlay;
    UIRawLayer* layer = nullptr;

    // The knobs are laid out in a 5 x 4 grid at 800-wide coordinates, then scaled by width / 800.
    // At width 1600 the scale is 2, so knob 0 at (40, 60)-(110, 130) becomes (80, 120)-(220, 260).
    Editor(int32_t width, int32_t height, int32_t workers)
    {
        EditorRootServices services;
        services.windowFactory = OffscreenWindow::create;
        services.maxWorkers = workers;
        root = std::make_unique<TimedEditor>(services);
        const float scale = float(width) / 800;
        for (int i = 0; i < 20; ++i) {
            auto& knob = root->makeChild<Knob>(root->uiContext(), ElementFlags::pbrLayer);
            const int32_t x = 40 + (i % 5) * 150, y = 60 + (i / 5) * 120;
            knob.assignPosition({int32_t(x * scale), int32_t(y * scale), int32_t((x + 70) * scale), int32_t((y + 70) * scale)});
            knobs.push_back(&knob);
        }
        // The overlay is always 800 x 550, whatever the editor size. Every 50th row is white with
        // alpha 120; all other rows are fully transparent.
        overlay.resize(800, 550);
        for (int32_t y = 0; y < 550; ++y)
            for (int32_t x = 0; x < 800; ++x)
                overlay.at(x, y) = {255, 255, 255, uint8_t(y % 50 == 0 ? 120 : 0)};
        layer = &root->makeChild<UIRawLayer>(root->uiContext(), overlay);
        layer->setZOrder(6);
        auto& grading = root->makeChild<UIColorCorrection>(root->uiContext());
        grading.setZOrder(7);
        grading.setGradingMatrix({-0.05f, 0.91f, 1.02f, 0.1f, -0.01f, 0.81f, 1.11f, 0.19f, 0, 0.9f, 1.05f, 0.1f});
        // The window opens only after all children exist. It is then resized, and the overlay and
        // grading are stretched over the full client area.
        root->openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
        window = OffscreenWindow::from(root->editorWindow());
        window->resizeClientArea(width, height, false);
        layer->assignPosition({0, 0, width, height});
        grading.assignPosition({0, 0, width, height});
        // The two frames run before any timing, so the first paint after opening is not counted.
        root->invalidateAll(DrawLayer::pbr);
        window->runFrame();
        window->runFrame();
    }
    // Clears the stage times built up by the constructor's frames, so the counters cover only the
    // timed frames.
    void resetTimes()
    {
        std::fill(std::begin(root->seconds), std::end(root->seconds), 0.0);
        root->frameSeconds = 0;
    }
};

void addStageCounters(benchmark::State& state, const TimedEditor& root)
{
    const double frames = double(state.iterations());
    const char* names[] = {"pbrDraw_ms", "mipmaps_ms", "lighting_ms", "raw_ms", "convert_ms", "blit_ms"};
    double staged = 0;
    for (int s = 0; s < TimedEditor::stageCount; ++s) {
        // Converts to milliseconds per frame. For example, 0.5 s of lighting over 100 frames gives
        // 0.5 * 1000 / 100 = 5 ms.
        state.counters[names[s]] = root.seconds[s] * 1e3 / frames;
        staged += root.seconds[s];
    }
    state.counters["copy_etc_ms"] = (root.frameSeconds - staged) * 1e3 / frames;
}

template <typename Change>
void runFrames(benchmark::State& state, Change change, bool stages)
{
    HostCallFpGuard fpMode;
    Editor editor(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)));
    editor.resetTimes();
    // change receives the frame index before each frame, so a benchmark can vary its invalidation
    // from frame to frame.
    int i = 0;
    for (auto _ : state) {
        change(editor, i++);
        editor.window->runFrame();
    }
    if (stages)
        addStageCounters(state, *editor.root);
}

void BM_FullRepaint(benchmark::State& state)
{
    runFrames(state, [](Editor& e, int) { e.root->invalidateAll(DrawLayer::pbr); }, true);
}

void BM_OneWidget(benchmark::State& state)
{
    // Cycles through the 20 knobs, one per frame, and invalidates only that widget's own layer.
    runFrames(state, [](Editor& e, int i) { e.knobs[size_t(i) % e.knobs.size()]->invalidateAll(DrawLayer::own); }, true);
}

void BM_HoverStorm(benchmark::State& state)
{
    runFrames(state, [](Editor& e, int i) {
        const IntRect p = e.root->position();
        for (int k = 0; k < 20; ++k) {
            // Uses 12 x 12 areas spread by different multipliers. The std::max keeps the modulus
            // at least 1 for views 12 pixels or smaller. At 800 x 550 with i = 0 and k = 1: x =
            // 131 % 788 = 131 and y = 71 % 538 = 71.
            const int32_t x = (i * 37 + k * 131) % std::max(p.width() - 12, 1), y = (i * 17 + k * 71) % std::max(p.height() - 12, 1);
            e.root->invalidateRect({x, y, x + 12, y + 12}, DrawLayer::pbr);
        }
    }, true);
}

void BM_RawOnly(benchmark::State& state)
{
    // Only the overlay's raw layer is invalidated; the PBR layer is left untouched.
    runFrames(state, [](Editor& e, int) { e.layer->invalidateRect({100, 100, 300, 160}, DrawLayer::raw); }, true);
}

void BM_ResizeStep(benchmark::State& state)
{
    HostCallFpGuard fpMode;
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    Editor editor(w, h, int32_t(state.range(2)));
    // Between this size and its neighbour in the list: 880 x 605 from 800 x 550, 1400 x 963 from 1600 x 1100.
    const float neighbour = w <= 800 ? 1.1f : 1.75f;
    // Adding 0.5 rounds to the nearest pixel: 1.75 * 550 = 962.5 becomes 963.
    const int32_t nw = int32_t(neighbour * 800 + 0.5f), nh = int32_t(neighbour * 550 + 0.5f);
    int i = 0;
    for (auto _ : state) {
        // Even iterations go to the neighbour size and odd ones come back, so every timed frame
        // follows a real size change.
        const bool away = (i++ & 1) == 0;
        editor.window->resizeClientArea(away ? nw : w, away ? nh : h, false);
        editor.window->runFrame();
    }
}

void BM_FirstFrame(benchmark::State& state)
{
    HostCallFpGuard fpMode;
    assets();
    // Each iteration times the whole Editor constructor, including its two frames, and also its
    // destruction at the end of the iteration.
    for (auto _ : state) {
        Editor editor(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)));
        benchmark::DoNotOptimize(editor.window->screen().pixels());
    }
}

void sizesAndWorkers(benchmark::internal::Benchmark* b)
{
    // This gives four runs per benchmark: 1 and 2 workers at each of the two sizes.
    for (int workers : {1, 2})
        for (auto [w, h] : {std::pair{800, 550}, std::pair{1600, 1100}})
            b->Args({w, h, workers});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FullRepaint)->Apply(sizesAndWorkers);
// Fixed at three iterations, because each one builds a complete editor.
BENCHMARK(BM_FirstFrame)->Apply(sizesAndWorkers)->Iterations(3);
BENCHMARK(BM_ResizeStep)->Apply(sizesAndWorkers);
BENCHMARK(BM_OneWidget)->Apply(sizesAndWorkers);
BENCHMARK(BM_HoverStorm)->Apply(sizesAndWorkers);
BENCHMARK(BM_RawOnly)->Apply(sizesAndWorkers);

} // namespace
