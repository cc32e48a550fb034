// Portable vector build of the spectral kernels and the choice among the builds.
#include "engine/spectral_kernels_vector.inc"

namespace zarn {

extern const SpectralKernels avx2KernelTable;   // spectral_kernels_avx2.cpp
extern const SpectralKernels avx512KernelTable; // spectral_kernels_avx512.cpp

const SpectralKernels& portableKernels()
{
    static const SpectralKernels table{"portable", resonateV, resynthesiseV, followCrestV, followDepthV,
                                       smoothGainsV, detectV,  staticGainV,   applyGainsV,  applyAndResynthesiseV, blurV, blurTwiceV};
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

const SpectralKernels& spectralKernels()
{
    static const SpectralKernels* chosen = [] {
        if (const SpectralKernels* avx512 = avx512Kernels())
            return avx512;
        const SpectralKernels* avx2 = avx2Kernels();
        return avx2 ? avx2 : &portableKernels();
    }();
    return *chosen;
}

} // namespace zarn
