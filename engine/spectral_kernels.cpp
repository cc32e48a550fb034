// Portable vector build of the spectral kernels and the choice among the builds.
#include "engine/spectral_kernels_vector.inc"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace zarn {

extern const SpectralKernels avx2KernelTable;   // spectral_kernels_avx2.cpp
extern const SpectralKernels avx512KernelTable; // spectral_kernels_avx512.cpp

const SpectralKernels& portableKernels()
{
    static const SpectralKernels table{"portable", resonateV, resynthesiseV, followCrestV, followDepthV,
                                       smoothGainsV, detectV,  staticGainV,   applyGainsV,  applyAndResynthesiseV, blurV, blurTwiceV,
                                      followCrestAndDepthV};
    return table;
}

const SpectralKernels* avx2Kernels()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &avx2KernelTable;
#endif
    return nullptr;
}

const SpectralKernels* avx512Kernels()
{
#if defined(__x86_64__) || defined(__i386__)
    // The probe also checks that the operating system saves the wide registers.
    __builtin_cpu_init();
    if (avx2Kernels() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
        return &avx512KernelTable;
#endif
    return nullptr;
}

namespace {

bool hasBuild(KernelBuild build)
{
    switch (build) {
    case KernelBuild::scalar:
    case KernelBuild::sse2: return true;
    case KernelBuild::avx2: return avx2Kernels() != nullptr;
    case KernelBuild::avx512: return avx512Kernels() != nullptr;
    }
    return false;
}

// ZARN_KERNELS forces a build for tests, benchmarks and bug reports; an unknown value, or a build
// this processor lacks, leaves the automatic choice.
std::optional<KernelBuild> forcedBuild()
{
    const char* value = std::getenv("ZARN_KERNELS");
    if (!value)
        return std::nullopt;
    for (KernelBuild build : availableKernelBuilds())
        if (std::strcmp(value, kernelBuildName(build)) == 0)
            return build;
    return std::nullopt;
}

} // namespace

const char* kernelBuildName(KernelBuild build)
{
    switch (build) {
    case KernelBuild::scalar: return "scalar";
    case KernelBuild::sse2: return "sse2";
    case KernelBuild::avx2: return "avx2";
    case KernelBuild::avx512: return "avx512";
    }
    return "";
}

std::vector<KernelBuild> availableKernelBuilds()
{
    std::vector<KernelBuild> builds;
    for (KernelBuild build : {KernelBuild::scalar, KernelBuild::sse2, KernelBuild::avx2, KernelBuild::avx512})
        if (hasBuild(build))
            builds.push_back(build);
    return builds;
}

KernelBuild chosenKernelBuild()
{
    static const KernelBuild chosen = [] {
        if (std::optional<KernelBuild> forced = forcedBuild())
            return *forced;
        if (avx512Kernels())
            return KernelBuild::avx512;
        return avx2Kernels() ? KernelBuild::avx2 : KernelBuild::sse2;
    }();
    return chosen;
}

const SpectralKernels& kernelsOf(KernelBuild build)
{
    switch (build) {
    case KernelBuild::scalar: return scalarKernels();
    case KernelBuild::sse2: return portableKernels();
    case KernelBuild::avx2:
        if (const SpectralKernels* avx2 = avx2Kernels())
            return *avx2;
        break;
    case KernelBuild::avx512:
        if (const SpectralKernels* avx512 = avx512Kernels())
            return *avx512;
        break;
    }
    return portableKernels();
}

const SpectralKernels& spectralKernels()
{
    static const SpectralKernels& chosen = kernelsOf(chosenKernelBuild());
    return chosen;
}

} // namespace zarn
