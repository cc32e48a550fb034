/*
 * Times the filters that build level 1 of a 1600 x 1100 frame, optimised and reference versions
 * side by side for ColorRGBA8 and ColorL16. Level 0 is filled once per run; each iteration filters
 * the whole 800 x 550 target.
 */
#include "graphics/mipmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>

using namespace norix;

namespace {

// Each byte of pixel (x, y) is (x * 7 + y) & 0xFF, so neighbours differ and no filter sees a flat
// image.
template <typename P>
void fillFrameSized(Mipmap<P>& m)
{
    m.allocateLevels(1, 1600, 1100);
    auto& level = m.level(0);
    for (int32_t y = 0; y < level.height(); ++y)
        for (int32_t x = 0; x < level.width(); ++x)
            std::memset(static_cast<void*>(&level.at(x, y)), (x * 7 + y) & 0xFF, sizeof(P));
}

template <typename P, typename Filter>
void runLevel(benchmark::State& state, Filter filter)
{
    Mipmap<P> m;
    fillFrameSized(m);
    const IntRect whole{0, 0, 800, 550};
    for (auto _ : state) {
        // as_const selects the const level(0), giving a read-only source view.
        filter(whole, std::as_const(m.level(0)).view(), m.level(1).view());
        benchmark::ClobberMemory();
    }
    // One item per target pixel, 440000 an iteration.
    state.SetItemsProcessed(state.iterations() * 800 * 550);
}

} // namespace

// Level 1 of a 1600 x 1100 frame: the optimised filters against their plain references.
static void BM_BoxRGBA8(benchmark::State& s) { runLevel<ColorRGBA8>(s, downsampleBoxRGBA8); }
static void BM_BoxRGBA8Scalar(benchmark::State& s) { runLevel<ColorRGBA8>(s, mipmap_reference::downsampleBoxRGBA8); }
static void BM_BoxL16(benchmark::State& s) { runLevel<ColorL16>(s, downsampleBoxL16); }
static void BM_BoxL16Scalar(benchmark::State& s) { runLevel<ColorL16>(s, mipmap_reference::downsampleBoxL16); }
static void BM_CubicRGBA8(benchmark::State& s) { runLevel<ColorRGBA8>(s, downsampleCubicRGBA8); }
static void BM_CubicRGBA8Direct(benchmark::State& s) { runLevel<ColorRGBA8>(s, mipmap_reference::downsampleCubicRGBA8); }
static void BM_CubicL16(benchmark::State& s) { runLevel<ColorL16>(s, downsampleCubicL16); }
BENCHMARK(BM_BoxRGBA8);
BENCHMARK(BM_BoxRGBA8Scalar);
BENCHMARK(BM_BoxL16);
BENCHMARK(BM_BoxL16Scalar);
BENCHMARK(BM_CubicRGBA8);
BENCHMARK(BM_CubicRGBA8Direct);
BENCHMARK(BM_CubicL16);
