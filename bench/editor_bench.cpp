// The plug-in's editor on an offscreen window with the real artwork and compositor:
//   BM_EditorWithFeedback  one second of editor time: 15 ms timer ticks (animate, collect, paint)
//                          with a moving analysis record every 25 ms, as while audio plays
//                          (argument: window width; 800 is the editor's own size)
//   BM_EditorHidden        the same with the window hidden (the host unmapped it)
//   BM_EditorIdle          one second of editor time with nothing changing
//   BM_FullRepaint         the whole editor invalidated and painted, at a scale (argument: width)
// The first three report "cpu_percent": process CPU time (the UI thread and the pool's workers) per
// second of editor time, in percent of one core; the label sets it beside the aim (under 5 % of a
// core at 800 x 550 with feedback). Run pinned to one core (taskset -c 6) for steady figures.
#include "editor/zarn_gui.h"
#include "engine/zarn_client.h"
#include "gui/offscreen_window.h"
#include "tests/testkit/moving_feedback.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using namespace norix;
using namespace zarn;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct OpenEditor {
    std::unique_ptr<ZarnClient> client = makeClient<ZarnClient>();
    std::unique_ptr<ZarnGUI> editor;
    OffscreenWindow* window = nullptr;

    explicit OpenEditor(int32_t width = 800)
    {
        EditorRootServices services;
        services.windowFactory = OffscreenWindow::create;
        editor = std::make_unique<ZarnGUI>(*client, services);
        editor->openEditorWindow(nullptr, nullptr, nullptr, WindowBackendKind::platformDefault);
        window = OffscreenWindow::from(editor->editorWindow());
        if (width != window->width())
            window->resizeClientArea(width, width * 550 / 800, false);
        for (int i = 0; i < 40; ++i)
            window->runFrame();
    }
};

// One second of editor time in 15 ms ticks; a record every 25 ms when withFeedback.
void runOneSecond(OpenEditor& open, bool withFeedback, int& step)
{
    int msToNextRecord = 0;
    for (int elapsed = 0; elapsed < 1000; elapsed += OffscreenWindow::timerPeriodMs) {
        if (withFeedback) {
            msToNextRecord -= OffscreenWindow::timerPeriodMs;
            while (msToNextRecord <= 0) {
                FeedbackRecord r = testkit::movingFeedbackRecord(step++);
                open.editor->receiveFeedback(&r);
                msToNextRecord += 25;
            }
        }
        open.window->runFrame();
    }
}

constexpr double aimPercent = 5.0;

void editorSeconds(benchmark::State& state, bool withFeedback, int32_t width = 800, bool hidden = false)
{
    OpenEditor open(width);
    open.window->setShown(!hidden);
    int step = 0;
    runOneSecond(open, withFeedback, step); // settle
    double cpu = 0;
    int64_t seconds = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        runOneSecond(open, withFeedback, step);
        cpu += processCpuSeconds() - start;
        ++seconds;
    }
    const double percent = 100.0 * cpu / double(seconds);
    state.counters["cpu_percent"] = percent;
    state.counters["aim_percent"] = aimPercent;
    state.counters["paints"] = double(open.window->paintCount());
    char label[96];
    std::snprintf(label, sizeof label, "editor %.2f %% of a core at %d px wide (aim: under %.0f %% at 800)", percent,
                  int(width), aimPercent);
    state.SetLabel(label);
}

void BM_EditorWithFeedback(benchmark::State& state)
{
    editorSeconds(state, true, int32_t(state.range(0)));
}
BENCHMARK(BM_EditorWithFeedback)->Arg(800)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorHidden(benchmark::State& state)
{
    editorSeconds(state, true, 800, true);
}
BENCHMARK(BM_EditorHidden)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorIdle(benchmark::State& state)
{
    editorSeconds(state, false);
}
BENCHMARK(BM_EditorIdle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRepaint(benchmark::State& state)
{
    OpenEditor open(int32_t(state.range(0)));
    for (auto _ : state) {
        open.editor->invalidateAll(DrawLayer::pbr);
        open.editor->invalidateAll(DrawLayer::raw);
        open.window->runFrame();
    }
}
BENCHMARK(BM_FullRepaint)->Arg(600)->Arg(800)->Arg(1200)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
