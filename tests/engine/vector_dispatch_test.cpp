// The vector builds' dispatch over compile-time widths: an index outside its range stops the
// process in every build, where running nothing would leave a kernel's outputs unwritten.
#include "engine/spectral_vector_common.inc"

#include <gtest/gtest.h>

namespace {

TEST(VectorDispatchDeathTest, IndexOutsideTheWidthsStopsInEveryBuild)
{
    int ran = -1;
    auto body = [&]<int I>() { ran = I; };
    for (int index = 0; index < 4; ++index) {
        zarn::withIndex<4>(index, body);
        EXPECT_EQ(ran, index);
    }
#ifdef _WIN32
    // The trap is an illegal instruction, which under wine starts its crash debugger and never ends.
    GTEST_SKIP() << "death by trap is checked on Linux only";
#endif
    EXPECT_DEATH(zarn::withIndex<4>(4, body), "");
    EXPECT_DEATH(zarn::withIndex<4>(-1, body), "");
}

} // namespace
