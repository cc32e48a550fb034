// Real-time factor of the whole engine: seconds of stereo audio rendered per second of one core,
// in 512- and 64-frame blocks, for the default settings and the heaviest (64 bins, Vintage, Stage
// and Even at 6), at 48 and 96 kHz, with the kernel build this CPU picks.
#include "core/fp_control.h"
#include "engine/spectral_engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace zarn;

namespace {

void BM_RenderBlock(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode;
    const double rate = double(state.range(0));
    const bool heavy = state.range(1) != 0;
    const int frames = int(state.range(2)), blocks = 64 * 512 / frames;
    EngineParameters p;
    if (heavy) {
        p.selectivity = 5;
        p.vintage = true;
        p.stage = 6;
        p.even = 6;
    }
    SpectralEngine engine;
    engine.reset(rate, frames, 2, p);
    std::vector<float> inL(frames * blocks), inR(frames * blocks), outL(frames), outR(frames);
    for (size_t i = 0; i < inL.size(); ++i) {
        inL[i] = float(0.5 * std::sin(i * 0.031) + 0.1 * std::sin(i * 0.77));
        inR[i] = float(0.4 * std::sin(i * 0.013) + 0.1 * std::sin(i * 1.3));
    }
    int64_t rendered = 0;
    int block = 0;
    for (auto _ : state) {
        const float* in[2] = {inL.data() + block * frames, inR.data() + block * frames};
        float* out[2] = {outL.data(), outR.data()};
        engine.render(in, 2, out, 2, frames, p, nullptr);
        block = (block + 1) % blocks;
        rendered += frames;
    }
    state.SetLabel(std::string(spectralKernels().name) + (heavy ? " heavy" : " default"));
    state.counters["realtime_factor"] =
        benchmark::Counter(double(rendered) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBlock)->ArgsProduct({{48000, 96000}, {0, 1}, {512, 64}})->Unit(benchmark::kMicrosecond);

} // namespace
