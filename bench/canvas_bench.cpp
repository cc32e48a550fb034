// Path canvas fills: a long polyline (edge-heavy rows) and a full-view rectangle (runs).
#include "graphics/path_canvas.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace norix;

namespace {

// The view passes a row stride of kWidth * 4 = 2400 bytes, four bytes per pixel of the 600-pixel
// row.
constexpr int kWidth = 600, kHeight = 200;

// Owns one opaque black buffer for the whole benchmark. Nothing clears it between iterations, so
// each fill draws over the previous iteration's result.
struct Target {
    Target() : pixels(size_t(kWidth) * kHeight, ColorRGBA8{0, 0, 0, 255}) {}
    ImageView<ColorRGBA8> view() { return {kWidth, kHeight, int64_t(kWidth) * 4, pixels.data()}; }
    std::vector<ColorRGBA8> pixels;
};

void BM_PolylineFill1000(benchmark::State& state)
{
    Target target;
    PathCanvas canvas;
    // The heights are computed once, outside the timed loop. The sine term is scaled by 90 around
    // 100 and the cosine factor stays within ±1, so every point lies between 10 and 190, inside
    // the 200-pixel view.
    std::vector<float> ys(1000);
    for (size_t i = 0; i < ys.size(); ++i)
        ys[i] = 100.0f + 90.0f * std::sin(float(i) * 0.05f) * std::cos(float(i) * 0.013f);
    for (auto _ : state) {
        // initialize runs on every iteration, so the path-building calls below are timed along
        // with the fill.
        canvas.initialize(target.view());
        canvas.setFillColor({40, 200, 255, 180});
        canvas.beginPath();
        canvas.moveTo(0, kHeight);
        for (size_t i = 0; i < ys.size(); ++i)
            canvas.lineTo(float(i) * kWidth / 999.0f, ys[i]);
        canvas.lineTo(kWidth, kHeight);
        canvas.fill();
        benchmark::DoNotOptimize(target.pixels.data());
    }
}
BENCHMARK(BM_PolylineFill1000);

void BM_FullViewRectangle(benchmark::State& state)
{
    Target target;
    PathCanvas canvas;
    // Arg 1 fills with alpha 255 and Arg 0 with alpha 128, which sets a plain overwrite beside a
    // blended fill.
    const bool opaque = state.range(0) != 0;
    for (auto _ : state) {
        canvas.initialize(target.view());
        canvas.setFillColor({200, 100, 50, uint8_t(opaque ? 255 : 128)});
        canvas.beginPath();
        canvas.addRect(0, 0, kWidth, kHeight);
        canvas.fill();
        benchmark::DoNotOptimize(target.pixels.data());
    }
}
BENCHMARK(BM_FullViewRectangle)->Arg(1)->Arg(0);

void BM_FullViewLinearGradient(benchmark::State& state)
{
    Target target;
    PathCanvas canvas;
    for (auto _ : state) {
        canvas.initialize(target.view());
        // The gradient is created again after each initialize and runs diagonally from the
        // top-left corner (black) to the bottom-right corner (white).
        CanvasGradient& g = canvas.createLinearGradient(0, 0, kWidth, kHeight);
        g.addStop(0, ColorRGBA8{0, 0, 0, 255}).addStop(1, ColorRGBA8{255, 255, 255, 255});
        canvas.useGradientStyle(g);
        canvas.beginPath();
        canvas.addRect(0, 0, kWidth, kHeight);
        canvas.fill();
        benchmark::DoNotOptimize(target.pixels.data());
    }
}
BENCHMARK(BM_FullViewLinearGradient);

} // namespace
