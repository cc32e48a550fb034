// ZARN_KERNELS picks the kernel build of a whole process, read once: a build this processor has is
// taken, while an unknown value or a build it lacks leaves the automatic choice, the fastest.
// CTest runs this test once per value (tests/engine/CMakeLists.txt); the suite's own run checks
// the automatic choice.
#include "engine/spectral_kernels.h"
#include "engine/vintage_shaper_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace zarn;

namespace {

// Each value CTest sets (and none): the build it names, if any.
struct Case {
    const char* value;
    std::optional<KernelBuild> names;
};
constexpr Case cases[] = {
    {nullptr, std::nullopt},
    {"scalar", KernelBuild::scalar},
    {"sse2", KernelBuild::sse2},
    {"avx2", KernelBuild::avx2},
    {"avx512", KernelBuild::avx512},
    {"AVX2", std::nullopt},
    {"neon", std::nullopt},
};

TEST(KernelSwitch, EnvironmentForcesABuildTheProcessorHas)
{
    const std::vector<KernelBuild> builds = availableKernelBuilds();
    ASSERT_GE(builds.size(), 2u); // the scalar reference and the baseline vector build at least
    EXPECT_EQ(builds.front(), KernelBuild::scalar);
    const char* value = std::getenv("ZARN_KERNELS");
    const std::string what = std::string("ZARN_KERNELS=") + (value ? value : "(unset)");
    const Case* match = nullptr;
    for (const Case& c : cases)
        if (c.value == value || (c.value && value && std::strcmp(c.value, value) == 0))
            match = &c;
    ASSERT_NE(match, nullptr) << what << " has no row in the table";
    const KernelBuild fastest = avx512Kernels() ? KernelBuild::avx512
                                : avx2Kernels() ? KernelBuild::avx2
                                                : KernelBuild::sse2;
    const bool available = match->names && std::find(builds.begin(), builds.end(), *match->names) != builds.end();
    const KernelBuild expected = available ? *match->names : fastest;
    EXPECT_STREQ(kernelBuildName(chosenKernelBuild()), kernelBuildName(expected)) << what;
    EXPECT_EQ(&spectralKernels(), &kernelsOf(expected)) << what;
    EXPECT_EQ(&vintageShaperBuild(), &vintageShaperBuildOf(expected)) << what;
}

} // namespace
