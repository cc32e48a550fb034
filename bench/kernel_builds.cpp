// Prints the kernel builds this processor runs, slowest first, one name a line, as ZARN_KERNELS
// takes them (bench/peer_benchmark.sh times Zarn in each).
#include "engine/spectral_kernels.h"

#include <cstdio>

int main()
{
    for (zarn::KernelBuild build : zarn::availableKernelBuilds())
        std::printf("%s\n", zarn::kernelBuildName(build));
    return 0;
}
