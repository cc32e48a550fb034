// Portable vector build of the spectral kernels and the choice among the builds.
#include "engine/spectral_kernels_vector.inc"

namespace zarn {

extern const SpectralKernels avx2KernelTable; // spectral_kernels_avx2.cpp

const SpectralKernels& portableKernels()
{
    static const SpectralKernels table{"portable", resonateV, resynthesiseV, followCrestV, followDepthV,
                                       smoothGainsV, detectV,  staticGainV,   applyGainsV,  blurV};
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

const SpectralKernels& spectralKernels()
{
    static const SpectralKernels* chosen = [] {
        const SpectralKernels* avx2 = avx2Kernels();
        return avx2 ? avx2 : &portableKernels();
    }();
    return *chosen;
}

} // namespace zarn
