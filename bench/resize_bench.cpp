/*
 * Times ImageResizer's Lanczos-3 resize of a 1600 x 1100 image to the 800 x 550 design at each of
 * eleven scales. The source is built once for all runs; each run reuses one resizer and target and
 * reports source and target megapixels per second, labelled with the target size.
 */
#include "graphics/image.h"
#include "graphics/resizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace norix;

namespace {

// The editor's eleven scales of its 800 x 550 design.
constexpr float kEditorScales[11] = {0.75f, 0.875f, 1.0f, 1.125f, 1.25f, 1.375f, 1.5f, 1.625f, 1.75f, 1.825f, 2.0f};

// Red is random, green and blue are the low bytes of x and y, and alpha is opaque.
OwnedImage<ColorRGBA8> backgroundSizedImage()
{
    OwnedImage<ColorRGBA8> image;
    image.resize(1600, 1100);
    std::mt19937 rng(1);
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x)
            image.at(x, y) = {uint8_t(rng()), uint8_t(x), uint8_t(y), 255};
    return image;
}

} // namespace

// A 1600 x 1100 background map resized with Lanczos-3 to each editor size, as on a window resize.
static void BM_ResizeBackgroundLanczos3(benchmark::State& state)
{
    static const OwnedImage<ColorRGBA8> source = backgroundSizedImage();
    const float scale = kEditorScales[state.range(0)];
    OwnedImage<ColorRGBA8> target;
    // lround rounds halves away from zero: 0.75 gives 600 x 412.5, so 600 x 413.
    target.resize(int32_t(std::lround(800 * scale)), int32_t(std::lround(550 * scale)));
    ImageResizer resizer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(resizer.resize(source.view(), target.view(), ResizeFilter::lanczos3));
        benchmark::ClobberMemory();
    }
    const double sourcePixels = double(source.width()) * source.height();
    // Per-iteration megapixels times the iterations, divided by the elapsed time.
    state.counters["src_MPix/s"] = benchmark::Counter(sourcePixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dst_MPix/s"] = benchmark::Counter(double(target.width()) * target.height() * 1e-6,
                                                      benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(std::to_string(target.width()) + "x" + std::to_string(target.height()));
}
BENCHMARK(BM_ResizeBackgroundLanczos3)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);
