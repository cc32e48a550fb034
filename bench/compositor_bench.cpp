// Lighting speed of PBRCompositor: each pass alone (the others switched off through `enabled`),
// in megapixels per second of processor time (all threads: steady on a busy machine), and the
// whole lighting of a frame with 1 and 2 workers in wall-clock time, with the processor time of
// all threads beside it.
#include "core/fp_control.h"
#include "gui/pbr_compositor.h"
#include "tests/gui/material_maps.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace norix;

struct Frame {
    Frame(int32_t w, int32_t h) : maps(w, h)
    {
        test::fillScene(maps);
        lit.resize(w, h, 0, 16, 3);
    }
    test::MaterialMaps maps;
    OwnedImage<ColorRGBA8> lit;
    std::vector<IntRect> tiles = test::tilesOf({0, 0, maps.width, maps.height}, 64, 64);
};

void runLighting(benchmark::State& state, int workers, int onlyPass, int32_t w, int32_t h)
{
    HostCallFpGuard fpMode; // the window thread's mode
    Frame frame(w, h);
    ThreadPool pool(workers, 0, 0);
    PBRCompositor compositor(pool);
    compositor.skyboxPass().assignSkybox(test::makeGradientSkybox(1066, 600));
    compositor.prepareBuffers(w, h, 64, 64);
    if (onlyPass >= 0)
        for (size_t i = 0; i < compositor.passCount(); ++i)
            compositor.pass(i).enabled = int(i) == onlyPass;
    for (auto _ : state)
        compositor.lightTiles(frame.lit.view(), frame.tiles, frame.maps.diffuse, frame.maps.material,
                              frame.maps.depth);
    state.counters["MP"] = benchmark::Counter(double(w) * h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: pass index (0 .. 7), one worker, 800 x 550.
void BM_SinglePass(benchmark::State& state)
{
    runLighting(state, 1, int(state.range(0)), 800, 550);
}
BENCHMARK(BM_SinglePass)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Arguments: width, height, workers.
void BM_FullLighting(benchmark::State& state)
{
    runLighting(state, int(state.range(2)), -1, int32_t(state.range(0)), int32_t(state.range(1)));
}
BENCHMARK(BM_FullLighting)
    ->Args({800, 550, 1})
    ->Args({800, 550, 2})
    ->Args({1600, 1100, 1})
    ->Args({1600, 1100, 2})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
