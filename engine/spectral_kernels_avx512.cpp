// AVX-512 build of the spectral kernels (with AVX2 + FMA underneath). Compiled with -mavx512f and
// friends (engine/CMakeLists.txt); only reached through the table below after the CPU and the
// operating system were found to support it.
#include "engine/spectral_kernels_vector.inc"

namespace zarn {

extern const SpectralKernels avx512KernelTable;
const SpectralKernels avx512KernelTable{"avx512", resonateV, resynthesiseV, followCrestV, followDepthV,
                                        smoothGainsV, detectV,  staticGainV,   applyGainsV,  applyAndResynthesiseV, blurV, blurTwiceV,
                                      followCrestAndDepthV};

} // namespace zarn
