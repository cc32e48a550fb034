// Core containers and the thread pool at the sizes the editor uses them: draw lists of a few
// hundred elements, a glyph cache of a few hundred entries, batches of tiles.
#include "core/glyph_key.h"
#include "core/map.h"
#include "core/stable_block_sort.h"
#include "core/thread_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

using namespace norix;

namespace {

// The fixed seed gives both sort benchmarks the same input on every run. Keys fall in 0 ..
// distinct - 1, so distinct must be positive.
std::vector<int> randomKeys(int n, int distinct)
{
    std::mt19937 rng(42);
    std::vector<int> keys(static_cast<size_t>(n));
    for (int& key : keys)
        key = static_cast<int>(rng() % static_cast<uint32_t>(distinct));
    return keys;
}

// Returns -1, 0 or 1 without subtracting, so it cannot overflow. For example, a = 3 and b = 5 give
// 0 - 1 = -1.
int compareInts(const int& a, const int& b)
{
    return (a > b) - (a < b);
}

} // namespace

static void BM_StableBlockSort(benchmark::State& state)
{
    const auto input = randomKeys(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<int> work;
    for (auto _ : state) {
        // Copying restores the unsorted input on each iteration. The copy is timed, equally in
        // both sort benchmarks.
        work = input;
        stableBlockSort(work.data(), static_cast<int32_t>(work.size()), compareInts);
        benchmark::DoNotOptimize(work.data());
    }
}
// Each Args pair is (count, distinct). With 300 keys drawn from 8 values, most keys are duplicates
// and stability matters; with 10000 keys from 10000 values, keys are nearly unique.
BENCHMARK(BM_StableBlockSort)->Args({300, 8})->Args({300, 300})->Args({10000, 20})->Args({10000, 10000});

static void BM_StdStableSort(benchmark::State& state)
{
    const auto input = randomKeys(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<int> work;
    for (auto _ : state) {
        work = input;
        std::stable_sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_StdStableSort)->Args({300, 8})->Args({300, 300})->Args({10000, 20})->Args({10000, 10000});

static void BM_GlyphCacheFind(benchmark::State& state)
{
    // Each code point gets four entries, with the second float at 0, 0.25, 0.5 and 0.75. With 64
    // entries, the code points run 32 .. 47.
    Map<GlyphKey, uint8_t*, GlyphKeyLess> cache;
    const int entries = static_cast<int>(state.range(0));
    for (int i = 0; i < entries; ++i)
        cache.insertOrAssign({static_cast<uint32_t>(32 + i / 4), 0.25f, (i % 4) * 0.25f, 0.0f}, nullptr);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.find({static_cast<uint32_t>(32 + i / 4), 0.25f, (i % 4) * 0.25f, 0.0f}));
        // Stepping by 7 modulo entries visits every entry, because 7 shares no factor with 64 or
        // 1024, so no single key is looked up over and over.
        i = (i + 7) % entries;
    }
}
BENCHMARK(BM_GlyphCacheFind)->Arg(64)->Arg(1024);

// Overhead of one batch of trivial items on the editor's pool (two workers).
static void BM_ThreadPoolBatch(benchmark::State& state)
{
    // Each item does only a relaxed atomic add, so the timings show the pool's dispatch and wait
    // costs for a batch.
    ThreadPool pool(2, 0, 0);
    std::atomic<int> sink{0};
    const int items = static_cast<int>(state.range(0));
    for (auto _ : state)
        pool.runParallel(items, [&](int item, int) { sink.fetch_add(item, std::memory_order_relaxed); });
    benchmark::DoNotOptimize(sink.load());
}
BENCHMARK(BM_ThreadPoolBatch)->Arg(2)->Arg(64);
