// AVX2 + FMA build of the spectral kernels. Compiled with -mavx2 -mfma (engine/CMakeLists.txt);
// only reached through the table below after the CPU was found to have both.
#include "engine/spectral_kernels_vector.inc"

namespace zarn {

extern const SpectralKernels avx2KernelTable;
const SpectralKernels avx2KernelTable{"avx2",  resonateV, resynthesiseV, followCrestV, followDepthV,
                                      smoothGainsV, detectV,  staticGainV,   applyGainsV,  applyAndResynthesiseV, blurV, blurTwiceV,
                                      followCrestAndDepthV};

} // namespace zarn
