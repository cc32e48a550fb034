// ZARN_KERNELS picks the kernel build of a whole process, read once: a build this processor has is
// taken, while an unknown value or a build it lacks leaves the automatic choice, the fastest.
// CTest runs this test once per value (tests/engine/CMakeLists.txt); the suite's own run checks
// the automatic choice.
#include "engine/spectral_kernels.h"
#include "engine/vintage_shaper_build.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zarn;

namespace {

TEST(KernelSwitch, EnvironmentForcesABuildTheProcessorHas)
{
    const std::vector<KernelBuild> builds = availableKernelBuilds();
    ASSERT_GE(builds.size(), 2u); // the scalar reference and the baseline vector build at least
    EXPECT_EQ(builds.front(), KernelBuild::scalar);
    const char* value = std::getenv("ZARN_KERNELS");
    KernelBuild expected = builds.back();
    for (KernelBuild build : builds)
        if (value && std::string(value) == kernelBuildName(build))
            expected = build;
    const std::string what = std::string("ZARN_KERNELS=") + (value ? value : "(unset)");
    EXPECT_STREQ(kernelBuildName(chosenKernelBuild()), kernelBuildName(expected)) << what;
    EXPECT_EQ(&spectralKernels(), &kernelsOf(expected)) << what;
    EXPECT_EQ(&vintageShaperBuild(), &vintageShaperBuildOf(expected)) << what;
}

} // namespace
