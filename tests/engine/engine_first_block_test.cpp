// The first block after an activation costs what a later one does: the activation has already
// written every buffer the audio path writes, so the block meets no page the kernel must still
// map (a fault costs microseconds and a system-level lock, hundreds of them a whole block).
#include "engine/spectral_engine.h"

#include "tests/engine/kernel_build_param.h"

#include <gtest/gtest.h>

// Counted on Linux, without a sanitizer's own mappings in the way.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZARN_COUNTS_PAGE_FAULTS 1
#include <malloc.h>
#include <sys/resource.h>
#endif

#include <cmath>
#include <memory>
#include <vector>

using namespace zarn;

namespace {

#if ZARN_COUNTS_PAGE_FAULTS
long minorFaultsOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void renderBlock(SpectralEngine& engine, const EngineParameters& p, int frames)
{
    std::vector<float> left(frames), right(frames), outL(frames), outR(frames);
    for (int i = 0; i < frames; ++i) {
        left[i] = float(0.5 * std::sin(i * 0.031));
        right[i] = float(0.3 * std::sin(i * 0.77));
    }
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    engine.render(in, 2, out, 2, frames, p, nullptr);
}
#endif

class EngineActivationByBuild : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_KERNEL_BUILD(EngineActivationByBuild);

TEST_P(EngineActivationByBuild, FirstBlockFindsEveryBufferInPlace)
{
#if ZARN_COUNTS_PAGE_FAULTS
    // Blocks of more than a page come freshly mapped, as in a long-running host, so that no
    // memory an earlier test freed can stand in for the engine's own.
    mallopt(M_MMAP_THRESHOLD, 4096);
    EngineParameters heavy;
    heavy.selectivity = 5; // 64 bins: every lane of every matrix
    heavy.vintage = true;
    for (const EngineParameters& p : {EngineParameters{}, heavy}) {
        auto warm = std::make_unique<SpectralEngine>(); // code and stack of the audio path in place
        warm->useKernelBuild(GetParam());
        warm->reset(48000.0, 512, 2, p);
        renderBlock(*warm, p, 512);
        auto engine = std::make_unique<SpectralEngine>();
        engine->useKernelBuild(GetParam());
        engine->reset(48000.0, 512, 2, p);
        renderBlock(*engine, p, 16); // the test's own buffers, and the engine's 512 frames below
        const long before = minorFaultsOfThisThread();
        renderBlock(*engine, p, 496);
        EXPECT_LE(minorFaultsOfThisThread() - before, 2) << "selectivity " << p.selectivity;
    }
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#else
    GTEST_SKIP() << "counts the page faults of a Linux thread, without a sanitizer's own mappings";
#endif
}

} // namespace
