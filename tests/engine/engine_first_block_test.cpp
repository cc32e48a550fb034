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

// One signal, its buffers made and written before anything is counted, so that only the engine's
// own memory can fault inside a counted block.
class TestSignal {
public:
    explicit TestSignal(int frames) : left_(frames), right_(frames), outL_(frames), outR_(frames)
    {
        for (int i = 0; i < frames; ++i) {
            left_[i] = float(0.5 * std::sin(i * 0.031));
            right_[i] = float(0.3 * std::sin(i * 0.77));
        }
    }

    void render(SpectralEngine& engine, const EngineParameters& p, int offset, int frames)
    {
        const float* in[2] = {left_.data() + offset, right_.data() + offset};
        float* out[2] = {outL_.data() + offset, outR_.data() + offset};
        engine.render(in, 2, out, 2, frames, p, nullptr);
    }

private:
    std::vector<float> left_, right_, outL_, outR_;
};

// The faults of a fresh engine's first full block. The fewest of a few tries: a buffer the
// activation left unwritten faults on every try, while the kernel's own bookkeeping (a page
// migrated or sampled under the process) only now and then.
long fewestFaultsOfAFirstBlock(KernelBuild build, const EngineParameters& p, TestSignal& signal)
{
    long fewest = -1;
    for (int attempt = 0; attempt < 3 && fewest != 0; ++attempt) {
        auto warm = std::make_unique<SpectralEngine>(); // code and stack of the audio path in place
        warm->useKernelBuild(build);
        warm->reset(48000.0, 512, 2, p);
        signal.render(*warm, p, 0, 512);
        auto engine = std::make_unique<SpectralEngine>();
        engine->useKernelBuild(build);
        engine->reset(48000.0, 512, 2, p);
        signal.render(*engine, p, 0, 16); // the engine's 512 frames below are one full block
        const long before = minorFaultsOfThisThread();
        signal.render(*engine, p, 16, 496);
        const long faults = minorFaultsOfThisThread() - before;
        if (fewest < 0 || faults < fewest)
            fewest = faults;
    }
    return fewest;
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
    TestSignal signal(512);
    for (const EngineParameters& p : {EngineParameters{}, heavy})
        EXPECT_LE(fewestFaultsOfAFirstBlock(GetParam(), p, signal), 2) << "selectivity " << p.selectivity;
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#else
    GTEST_SKIP() << "counts the page faults of a Linux thread, without a sanitizer's own mappings";
#endif
}

} // namespace
