// AVX2 + FMA build of the Vintage shapers' loops. Compiled with -mavx2 -mfma (engine/CMakeLists.txt);
// only reached through vintageShaperBuild() after the CPU was found to have both.
#include "engine/vintage_shaper_build.h"
#include "engine/vintage_shaper_lanes.inc"

namespace zarn {

extern const VintageShaperBuild avx2VintageShapers;
const VintageShaperBuild avx2VintageShapers{shapeTransformerLanes<4>, shapeEvenLanes<4>};

} // namespace zarn
