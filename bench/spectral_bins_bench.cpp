// Cost of the kernels that work across the bins, and of the Vintage shapers, at the sizes the
// engine runs: "Default" (43 bins, stride 44, blur boxes 9 and 9) and the finest analysis (63 bins,
// stride 64, boxes 11 and 11), stereo, 64-frame chunks. Reported as ns_per_bin_sample (per cell of
// one channel) or ns_per_sample.
#include "core/fp_control.h"
#include "engine/spectral_kernels.h"
#include "engine/vintage_shapers.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <random>
#include <vector>

using namespace zarn;

namespace {

// 64-frame chunks (data from L2, as the engine runs) or 16 (all in L1): the gap shows what the
// memory costs.
int frames = 64;

// Index 0 selects scalarKernels, which buildArgs never registers; 2 and 3 dereference pointers
// that are null when the processor lacks that build, and buildArgs registers those indices only
// when the pointer is non-null.
const SpectralKernels& build(int64_t index)
{
    if (index == 1)
        return portableKernels();
    if (index == 2)
        return *avx2Kernels();
    if (index == 3)
        return *avx512Kernels();
    return scalarKernels();
}

// Each frame row is stride cells, of which bins are counted in the reports; the two box sizes go
// to blurTwice.
struct Shape {
    int bins, stride, firstBox, secondBox;
    const char* name;
};

Shape shape(int64_t index)
{
    return index == 0 ? Shape{43, 44, 9, 9, "default"} : Shape{63, 64, 11, 11, "finest"};
}

// Arguments are {build, shape, frames}: for frame counts 64 then 16 and both shapes, the portable
// build always and AVX2 and AVX-512 when present, at most twelve runs.
void buildArgs(benchmark::internal::Benchmark* b)
{
    for (int f : {64, 16})
        for (int s : {0, 1}) {
            b->Args({1, s, f});
            if (avx2Kernels())
                b->Args({2, s, f});
            if (avx512Kernels())
                b->Args({3, s, f});
        }
}

void report(benchmark::State& state, const Shape& s)
{
    // report reads the global frames, so it must run after the body sets it. The counter is
    // iterations x bins x frames cells, a rate then inverted into time per cell; padding beyond
    // bins is not counted, so "default" at 64 frames counts 43 x 64 = 2752 cells an iteration.
    state.SetLabel(std::string(build(state.range(0)).name) + " " + s.name);
    state.counters["ns_per_bin_sample"] = benchmark::Counter(double(state.iterations()) * s.bins * frames,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine's matrices start on cache lines, as 64-byte loads want them.
template <typename T>
struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <typename U>
    LineAligned(const LineAligned<U>&)
    {
    }
    // allocate and deallocate pass the same 64-byte alignment, as aligned new and delete must
    // match.
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
    // Stateless, so all instances compare equal and may free each other's memory.
    bool operator==(const LineAligned&) const = default;
};
template <typename T>
using Buffer = std::vector<T, LineAligned<T>>;

// Each buffer gets its own fixed seed, so contents repeat from run to run and differ between
// buffers.
template <typename T>
Buffer<T> noise(size_t n, double lo, double hi, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    Buffer<T> v(n);
    for (T& x : v)
        x = static_cast<T>(dist(rng));
    return v;
}

struct StereoBins {
    explicit StereoBins(int cells)
        : re0(noise<double>(cells, -1, 1, 1)), im0(noise<double>(cells, -1, 1, 2)), re1(noise<double>(cells, -1, 1, 3)),
          im1(noise<double>(cells, -1, 1, 4))
    {
    }
    Buffer<double> re0, im0, re1, im1;
    // These pointers are initialised after the four buffers because members are built in
    // declaration order; placed above the buffers they would read empty vectors.
    double* re[2] = {re0.data(), re1.data()};
    double* im[2] = {im0.data(), im1.data()};
};

// Both channels' levels, each sidechain `own` x its own bins + `other` x the other channel's.
void runDetect(benchmark::State& state, float own, float other)
{
    norix::HostCallFpGuard fpMode; // the plug-in runs with denormals flushed
    const SpectralKernels& k = build(state.range(0));
    const Shape s = shape(state.range(1));
    // Set before report() reads it.
    frames = int(state.range(2));
    StereoBins bins(s.stride * frames);
    // The weights hold one value per cell of a frame row, the levels one per cell of every frame.
    Buffer<float> weight = noise<float>(s.stride, 0.5, 2.0, 5), l0(s.stride * frames), l1(s.stride * frames);
    float* levels[2] = {l0.data(), l1.data()};
    for (auto _ : state) {
        // DoNotOptimize on both outputs keeps the call from being dropped.
        k.detect(bins.re, bins.im, 2, own, other, weight.data(), levels, false, s.stride, frames);
        benchmark::DoNotOptimize(l0.data());
        benchmark::DoNotOptimize(l1.data());
    }
    report(state, s);
}

void BM_Detect(benchmark::State& state)
{
    runDetect(state, 1.0f, 0.0f);
}
BENCHMARK(BM_Detect)->Apply(buildArgs);

// Stereo narrowed to half width: each sidechain a mix of both channels' bins.
void BM_DetectMixed(benchmark::State& state)
{
    runDetect(state, 0.75f, 0.25f);
}
BENCHMARK(BM_DetectMixed)->Apply(buildArgs);

void BM_ApplyAndResynthesise(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode;
    const SpectralKernels& k = build(state.range(0));
    const Shape s = shape(state.range(1));
    frames = int(state.range(2));
    const int cells = s.stride * frames;
    StereoBins bins(cells);
    // Gains lie in [0.01, 1]; the curve and norm arrays have one entry per cell of a frame row,
    // and each out buffer one sample per frame.
    Buffer<float> g0 = noise<float>(cells, 0.01, 1, 6), g1 = noise<float>(cells, 0.01, 1, 7);
    Buffer<float> curve = noise<float>(s.stride, 0.5, 2, 8);
    Buffer<double> normRe = noise<double>(s.stride, -1, 1, 9), normIm = noise<double>(s.stride, -1, 1, 10);
    std::vector<double> out0(frames), out1(frames);
    const float* gains[2] = {g0.data(), g1.data()};
    const double* re[2] = {bins.re[0], bins.re[1]};
    const double* im[2] = {bins.im[0], bins.im[1]};
    double* out[2] = {out0.data(), out1.data()};
    for (auto _ : state) {
        k.applyAndResynthesise(gains, curve.data(), 2, 1.0, normRe.data(), normIm.data(), re, im, s.stride, frames, out);
        benchmark::DoNotOptimize(out0.data());
        benchmark::DoNotOptimize(out1.data());
    }
    report(state, s);
}
BENCHMARK(BM_ApplyAndResynthesise)->Apply(buildArgs);

void BM_BlurTwiceStereo(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode;
    const SpectralKernels& k = build(state.range(0));
    const Shape s = shape(state.range(1));
    frames = int(state.range(2));
    const int cells = s.stride * frames;
    Buffer<float> g0 = noise<float>(cells, 0.01, 1, 11), g1 = noise<float>(cells, 0.01, 1, 12), scratch(cells);
    for (auto _ : state) {
        // One scratch buffer serves both channels' calls in turn.
        k.blurTwice(s.firstBox, s.secondBox, s.bins, g0.data(), scratch.data(), s.stride, frames);
        k.blurTwice(s.firstBox, s.secondBox, s.bins, g1.data(), scratch.data(), s.stride, frames);
        benchmark::DoNotOptimize(g0.data());
        benchmark::DoNotOptimize(g1.data());
    }
    report(state, s);
}
BENCHMARK(BM_BlurTwiceStereo)->Apply(buildArgs);

// The Vintage shapers on one 512-frame stereo block.
void BM_VintageShapers(benchmark::State& state)
{
    norix::HostCallFpGuard fpMode;
    constexpr int block = 512;
    TransformerStage stage;
    // The stage is reset once, outside the loop, so its state carries from one iteration to the
    // next.
    stage.reset(48000.0f, 2);
    std::vector<double> source0(block), source1(block);
    for (int i = 0; i < block; ++i) {
        source0[i] = 0.5 * std::sin(i * 0.031) + 0.1 * std::sin(i * 0.77);
        source1[i] = 0.4 * std::sin(i * 0.013) + 0.1 * std::sin(i * 1.3);
    }
    std::vector<double> x0(block), x1(block);
    double* buffers[2] = {x0.data(), x1.data()};
    for (auto _ : state) {
        // Restoring the inputs gives every pass the same signal; the copies are inside the timed
        // loop.
        x0 = source0;
        x1 = source1;
        stage.process(1.0, 0.23, 0.40975, buffers, block);
        shapeEvenHarmonics(1.0, buffers, 2, block);
        benchmark::DoNotOptimize(x0.data());
        benchmark::DoNotOptimize(x1.data());
    }
    // Counts both channels' 512 samples, 1024 an iteration, inverted into time per sample.
    state.counters["ns_per_sample"] = benchmark::Counter(double(state.iterations()) * block * 2,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VintageShapers);

} // namespace
