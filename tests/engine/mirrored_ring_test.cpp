#include "core/errors.h"
#include "engine/mirrored_ring.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <vector>

using zarn::MirroredRing;

// A ring that cannot grow keeps the size its storage really has, so writes stay inside it.
TEST(MirroredRing, AResizeThatCannotAllocateLeavesTheRingAsItWas)
{
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "this build cannot make malloc fail";
    MirroredRing ring;
    ring.resize(100);
    ASSERT_EQ(ring.size(), 128);
    const std::vector<double> samples(128, 0.25);
    ring.write(samples.data(), 100);
    {
        testkit::AllocationFailure failing;
        EXPECT_THROW(ring.resize(1 << 20), norix::OutOfMemoryError);
    }
    EXPECT_EQ(ring.size(), 128);
    EXPECT_EQ(ring.writeIndex(), 99);
    EXPECT_EQ(*ring.fromNewest(0), 0.25);
    ring.write(samples.data(), 128); // a whole ring's worth, wrapping
    EXPECT_EQ(*ring.fromNewest(127), 0.25);
}
