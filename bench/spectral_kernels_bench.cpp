// Cost of each spectral kernel per bin and sample, for every kernel build this CPU runs.
// Reported as ns_per_bin_sample (64 bins x 64-frame chunks, the engine's working size).
#include "core/fp_control.h"
#include "engine/level_followers.h"
#include "engine/spectral_kernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zarn;

namespace {

constexpr int bins = 64, frames = 64, cells = bins * frames;

const SpectralKernels& build(int64_t index)
{
    if (index == 0)
        return scalarKernels();
    if (index == 1)
        return portableKernels();
    if (index == 2)
        return *avx2Kernels();
    return *avx512Kernels();
}

// Time per cell of a call over `callCells` cells (by default the working size).
void report(benchmark::State& state, int callCells = cells)
{
    state.SetLabel(build(state.range(0)).name);
    state.counters["ns_per_bin_sample"] = benchmark::Counter(double(state.iterations()) * callCells,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void buildArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1);
    if (avx2Kernels())
        b->Arg(2);
    if (avx512Kernels())
        b->Arg(3);
}

void BM_Resonate(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    ResonatorBank bank{};
    bank.damping = 0.9999999;
    bank.sideWeight = 0.92328;
    for (int b = 0; b < bins; ++b) {
        bank.length[b] = 10 + 30 * b;
        bank.delay[b] = 2000 - 10 * b;
        bank.combInRe[b] = bank.combOut[b] = 1.0 / bank.length[b];
        for (int d = 0; d < 3; ++d)
            bank.twiddleRe[d][b] = 0.99;
    }
    std::vector<double> history(8192, 0.1), re(cells), im(cells);
    for (auto _ : state) {
        k.resonate(bank, bins, history.data() + 6000, frames, false, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
    report(state);
}
BENCHMARK(BM_Resonate)->Apply(buildArgs);

void BM_Resynthesise(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    std::vector<double> norm(bins, 0.5), re(cells, 0.1), im(cells, 0.2), out(frames);
    for (auto _ : state) {
        k.resynthesise(norm.data(), norm.data(), re.data(), im.data(), bins, frames, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_Resynthesise)->Apply(buildArgs);

// The crest and depth followers over one row width's levels: one after the other (followCrest,
// followDepth) or in one pass (followCrestAndDepth, as the engine runs them), from the same states
// and levels, so that the two ways compare.
void runFollowers(benchmark::State& state, int width, bool onePass)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    FollowerLanes crest{}, depth{};
    for (int b = 0; b < width; ++b) {
        crest.coefficient[b] = depth.coefficient[b] = 0.999f;
        crest.f[b] = crest.g[b] = crest.h[b] = 1.0f;
        depth.f[b] = depth.g[b] = 1.0f;
    }
    std::vector<float> levels(width * frames), crestOut(width * frames), depthOut(width * frames);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = 0.3f + 0.2f * float(i % 7);
    for (auto _ : state) {
        if (onePass) {
            k.followCrestAndDepth(crest, 0.026f, crestOut.data(), depth, 0.026f, depthOut.data(), levels.data(),
                                  width, frames);
        } else {
            k.followCrest(crest, 0.026f, levels.data(), crestOut.data(), width, frames);
            k.followDepth(depth, 0.026f, levels.data(), depthOut.data(), width, frames);
        }
        benchmark::DoNotOptimize(crestOut.data());
        benchmark::DoNotOptimize(depthOut.data());
    }
    report(state, width * frames);
}

void BM_Followers(benchmark::State& state)
{
    runFollowers(state, bins, false);
}
BENCHMARK(BM_Followers)->Apply(buildArgs);

// The "Default" setting's row of 43 bins: the row's end is not a whole vector.
void BM_FollowersAt44(benchmark::State& state)
{
    runFollowers(state, 44, false);
}
BENCHMARK(BM_FollowersAt44)->Apply(buildArgs);

void BM_SmoothGains(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    ReleaseCurveTable table;
    table.build(48000.0f);
    SmootherLanes lanes{};
    std::vector<double> attack(bins, 0.01);
    std::vector<float> crest(cells, 3.0f), target(cells, 0.7f), out(cells);
    for (auto _ : state) {
        k.smoothGains(lanes, table.curve(), attack.data(), 0.001f, 0.81, crest.data(), target.data(), out.data(), bins,
                      frames);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_SmoothGains)->Apply(buildArgs);

// The pair in one pass, at 64 lanes and at the "Default" row of 44.
void BM_CrestAndDepth(benchmark::State& state)
{
    runFollowers(state, bins, true);
}
BENCHMARK(BM_CrestAndDepth)->Apply(buildArgs);

void BM_CrestAndDepthAt44(benchmark::State& state)
{
    runFollowers(state, 44, true);
}
BENCHMARK(BM_CrestAndDepthAt44)->Apply(buildArgs);

// The smoother at the "Default" row of 44 lanes, with gains that alternately attack and release.
void BM_SmoothGainsAt44(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    constexpr int width = 44;
    ReleaseCurveTable table;
    table.build(48000.0f);
    SmootherLanes lanes{};
    std::vector<double> attack(width, 0.01);
    std::vector<float> crest(width * frames), target(width * frames), out(width * frames);
    for (size_t i = 0; i < crest.size(); ++i) {
        crest[i] = 1.0f + float(i % 13);
        target[i] = (i / width) % 8 < 4 ? 0.3f : 0.9f;
    }
    for (auto _ : state) {
        k.smoothGains(lanes, table.curve(), attack.data(), 0.001f, 0.81, crest.data(), target.data(), out.data(), width,
                      frames);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, width * frames);
}
BENCHMARK(BM_SmoothGainsAt44)->Apply(buildArgs);

void BM_DetectStaticGainApply(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    std::vector<double> re0(cells, 0.1), im0(cells, 0.2), re1(cells, 0.3), im1(cells, 0.1);
    std::vector<float> weight(bins, 1.1f), l0(cells), l1(cells), depth(cells, 0.01f), g0(cells, 0.5f), g1(cells, 0.6f);
    double* re[2] = {re0.data(), re1.data()};
    double* im[2] = {im0.data(), im1.data()};
    float* levels[2] = {l0.data(), l1.data()};
    const float* gains[2] = {g0.data(), g1.data()};
    for (auto _ : state) {
        k.detect(re, im, 2, 1.0f, 0.0f, weight.data(), levels, false, bins, frames);
        k.staticGain(l0.data(), depth.data(), 0.01f, -0.4f, cells);
        k.applyGains(gains, weight.data(), 2, 1.0, re, im, bins, frames);
        benchmark::DoNotOptimize(l0.data());
    }
    report(state);
}
BENCHMARK(BM_DetectStaticGainApply)->Apply(buildArgs);

void BM_BlurTwice(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    std::vector<float> a(cells, 0.5f), b(cells);
    for (auto _ : state) {
        k.blurTwice(11, 9, bins, a.data(), b.data(), bins, frames);
        benchmark::DoNotOptimize(a.data());
    }
    report(state);
}
BENCHMARK(BM_BlurTwice)->Apply(buildArgs);

} // namespace

namespace {

void BM_StaticGain(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode;
    const SpectralKernels& k = build(state.range(0));
    // Levels from 40 dB under the threshold to 60 dB over it, restored by a copy (the library's
    // own, a small part of the time) as the kernel turns them into gains in place.
    std::vector<float> source(cells), levels(cells), depth(cells, 0.01f);
    for (int i = 0; i < cells; ++i)
        source[i] = 0.01f * std::pow(10.0f, -2.0f + 5.0f * float((i * 37) % cells) / cells);
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), levels.begin());
        k.staticGain(levels.data(), depth.data(), 0.01f, -0.4f, cells);
        benchmark::DoNotOptimize(levels.data());
    }
    report(state);
}
BENCHMARK(BM_StaticGain)->Apply(buildArgs);

} // namespace
