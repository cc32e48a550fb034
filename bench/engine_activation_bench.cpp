// What an instance costs before its audio runs: the activation (SpectralEngine::reset at 48 kHz,
// 512-frame blocks, stereo), the memory each further activated instance takes, and the first
// block after an activation beside a later one.
//
// Large blocks are always mapped afresh and given back when freed (mallopt below), as in a host
// that creates instances over a long session: every activation then meets untouched pages, and
// the first block shows any page the activation left for it to touch.
#include "core/fp_control.h"
#include "engine/spectral_engine.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zarn;

namespace {

constexpr double rate = 48000.0;
constexpr int maxFrames = 512;

const bool freshPages = [] {
    mallopt(M_MMAP_THRESHOLD, 16 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024);
    return true;
}();

EngineParameters parametersFor(bool heavy)
{
    EngineParameters p;
    if (heavy) {
        p.selectivity = 5;
        p.vintage = true;
    }
    return p;
}

struct Signal {
    std::vector<float> left, right;
    explicit Signal(int frames) : left(frames), right(frames)
    {
        for (int i = 0; i < frames; ++i) {
            left[i] = float(0.5 * std::sin(i * 0.031) + 0.1 * std::sin(i * 0.77));
            right[i] = float(0.4 * std::sin(i * 0.013) + 0.1 * std::sin(i * 1.3));
        }
    }
};

void renderOne(SpectralEngine& engine, const Signal& in, int at, int frames, const EngineParameters& p, float* outL,
               float* outR)
{
    const float* inputs[2] = {in.left.data() + at, in.right.data() + at};
    float* outputs[2] = {outL, outR};
    engine.render(inputs, 2, outputs, 2, frames, p, nullptr);
}

// Resident memory of the process, bytes.
double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

double allocatedBytes()
{
    struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// One reset of a freshly constructed engine (construction and destruction are not timed); a
// first instance at the rate stays alive, so the timings are those of a further instance.
void BM_Activation(benchmark::State& state)
{
    const EngineParameters p = parametersFor(state.range(0) != 0);
    SpectralEngine first;
    first.reset(rate, maxFrames, 2, p);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<SpectralEngine>();
        state.ResumeTiming();
        engine->reset(rate, maxFrames, 2, p);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) ? "heavy" : "default");
}
BENCHMARK(BM_Activation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first instance at a rate nobody else uses (nothing shared to be found).
void BM_ActivationAlone(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<SpectralEngine>();
        state.ResumeTiming();
        engine->reset(rate, maxFrames, 2);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ActivationAlone)->Unit(benchmark::kMillisecond);

// Memory of further activated instances, each after one block: resident (touched) and allocated.
void BM_MemoryPerInstance(benchmark::State& state)
{
    constexpr int count = 16;
    const EngineParameters p = parametersFor(state.range(0) != 0);
    Signal in(maxFrames);
    std::vector<float> outL(maxFrames), outR(maxFrames);
    double resident = 0.0, allocated = 0.0;
    for (auto _ : state) {
        SpectralEngine first;
        first.reset(rate, maxFrames, 2, p);
        renderOne(first, in, 0, maxFrames, p, outL.data(), outR.data());
        const double residentBefore = residentBytes(), allocatedBefore = allocatedBytes();
        std::vector<std::unique_ptr<SpectralEngine>> engines;
        for (int i = 0; i < count; ++i) {
            engines.push_back(std::make_unique<SpectralEngine>());
            engines.back()->reset(rate, maxFrames, 2, p);
            renderOne(*engines.back(), in, 0, maxFrames, p, outL.data(), outR.data());
        }
        resident = (residentBytes() - residentBefore) / count;
        allocated = (allocatedBytes() - allocatedBefore) / count;
    }
    state.counters["resident_kB"] = resident / 1024.0;
    state.counters["allocated_kB"] = allocated / 1024.0;
    state.SetLabel(state.range(0) ? "heavy" : "default");
}
BENCHMARK(BM_MemoryPerInstance)->Arg(0)->Arg(1)->Iterations(3);

// The first block after an activation (arg 2 = 1) or the 40th block of an instance (0), at
// range(0) frames; activation and the blocks before are not timed.
void BM_BlockAfterActivation(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode;
    const int frames = int(state.range(0));
    const EngineParameters p = parametersFor(state.range(1) != 0);
    const bool first = state.range(2) != 0;
    const int before = first ? 0 : 40;
    Signal in(frames * (before + 1));
    std::vector<float> outL(frames), outR(frames);
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<SpectralEngine>();
        engine->reset(rate, maxFrames, 2, p);
        for (int b = 0; b < before; ++b)
            renderOne(*engine, in, b * frames, frames, p, outL.data(), outR.data());
        state.ResumeTiming();
        renderOne(*engine, in, before * frames, frames, p, outL.data(), outR.data());
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(first ? "first block" : "later block") + (state.range(1) ? " heavy" : " default"));
}
BENCHMARK(BM_BlockAfterActivation)
    ->ArgsProduct({{512, 64}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
