#pragma once
// Engine-level tests run once for every kernel build this processor has, each instance named by
// its build ("Builds/SpectralEngineByBuild.BlockSizesGiveTheSameOutput/avx2"), so that a failure
// says which build it was.
#include "engine/spectral_kernels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zarn {

// How GoogleTest shows a build beside a failure.
inline void PrintTo(KernelBuild build, std::ostream* out)
{
    *out << kernelBuildName(build);
}

} // namespace zarn

namespace testkit {

using zarn::KernelBuild;

using KernelBuildTest = ::testing::TestWithParam<KernelBuild>;

inline std::string kernelBuildTestName(const ::testing::TestParamInfo<KernelBuild>& info)
{
    return zarn::kernelBuildName(info.param);
}

// The builds that are not the scalar reference.
inline std::vector<KernelBuild> vectorKernelBuilds()
{
    std::vector<KernelBuild> builds;
    for (KernelBuild build : zarn::availableKernelBuilds())
        if (build != KernelBuild::scalar)
            builds.push_back(build);
    return builds;
}

} // namespace testkit

// Runs the TEST_Ps of `fixture` once for every build this processor has.
#define ZARN_TEST_EVERY_KERNEL_BUILD(fixture)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Builds, fixture, ::testing::ValuesIn(::zarn::availableKernelBuilds()),          \
                             ::testkit::kernelBuildTestName)
// Once for every build but the scalar reference.
#define ZARN_TEST_EVERY_VECTOR_KERNEL_BUILD(fixture)                                                          \
    INSTANTIATE_TEST_SUITE_P(Builds, fixture, ::testing::ValuesIn(::testkit::vectorKernelBuilds()),     \
                             ::testkit::kernelBuildTestName)
