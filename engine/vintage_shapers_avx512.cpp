// AVX-512 build of the Vintage shapers' loops (eight lanes). Compiled with the spectral kernels'
// AVX-512 options (engine/CMakeLists.txt); only reached through vintageShaperBuild() after the CPU
// and the operating system were found to support them.
#include "engine/vintage_shaper_build.h"
#include "engine/vintage_shaper_lanes.inc"

namespace zarn {

extern const VintageShaperBuild avx512VintageShapers;
const VintageShaperBuild avx512VintageShapers{shapeTransformerLanes<8>, shapeEvenLanes<8>};

} // namespace zarn
