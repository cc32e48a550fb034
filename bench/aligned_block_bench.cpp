#include "core/grow_array.h"

#include <benchmark/benchmark.h>

// Growing a byte array the way the state-chunk writer does.
static void BM_GrowArrayPush(benchmark::State& state)
{
    for (auto _ : state) {
        norix::GrowArray<uint8_t> bytes;
        for (int64_t i = 0; i < state.range(0); ++i)
            bytes.push(static_cast<uint8_t>(i));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GrowArrayPush)->Arg(64)->Arg(4096);
