#include "core/entry_guard.h"
#include "core/errors.h"
#include "core/fp_control.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>

using namespace norix;

namespace {

// Keeps the compiler from folding the arithmetic at build time.
volatile float denormal = FLT_MIN / 4.0f;
volatile float two = 2.0f;

// Odd host settings (round toward zero, denormals kept, 53-bit x87) that a guard must
// hand back bit for bit.
constexpr uint32_t hostMxcsrValue = 0x7F80;  // round toward zero, no flush-to-zero
constexpr uint16_t hostX87Value = 0x027F;    // 53-bit precision

class HostFpState {
public:
    HostFpState() : mxcsr_(readMxcsr()), x87_(readX87ControlWord())
    {
        writeMxcsr(hostMxcsrValue);
        writeX87ControlWord(hostX87Value);
    }
    ~HostFpState()
    {
        writeMxcsr(mxcsr_);
        writeX87ControlWord(x87_);
    }

private:
    uint32_t mxcsr_;
    uint16_t x87_;
};

} // namespace

TEST(HostCallFpGuard, DenormalsReadAsZeroInside)
{
    HostFpState host;
    EXPECT_NE(denormal * two, 0.0f); // the host keeps denormals
    {
        HostCallFpGuard guard;
        EXPECT_EQ(readMxcsr() & 0xFFC0, 0x9FC0u);
        EXPECT_EQ(readX87ControlWord(), 0x37F);
        EXPECT_EQ(denormal * two, 0.0f);               // operand treated as zero
        volatile float tiny = FLT_MIN;
        EXPECT_EQ(tiny / 4.0f, 0.0f); // denormal results flushed
    }
    EXPECT_NE(denormal * two, 0.0f);
}

TEST(HostCallFpGuard, RestoresHostStateBitForBit)
{
    HostFpState host;
    uint32_t mxcsrBefore = readMxcsr();
    uint16_t x87Before = readX87ControlWord();
    {
        HostCallFpGuard guard;
    }
    EXPECT_EQ(readMxcsr(), mxcsrBefore);
    EXPECT_EQ(readX87ControlWord(), x87Before);
}

TEST(HostCallFpGuard, RestoresAfterAnException)
{
    HostFpState host;
    uint32_t mxcsrBefore = readMxcsr();
    uint16_t x87Before = readX87ControlWord();
    try {
        HostCallFpGuard guard;
        throw std::runtime_error("escaping");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(readMxcsr(), mxcsrBefore);
    EXPECT_EQ(readX87ControlWord(), x87Before);
}

TEST(EntryGuard, TurnsAnyErrorIntoTheFailureValue)
{
    HostFpState host;
    uint32_t mxcsrBefore = readMxcsr();
    EXPECT_EQ(guardedHostCall(-1, [] { return 5; }), 5);
    EXPECT_EQ(guardedHostCall(-1, []() -> int { throw OutOfMemoryError(); }), -1);
    EXPECT_EQ(guardedHostCall(-2, []() -> int { throw 42; }), -2);
    EXPECT_EQ(readMxcsr(), mxcsrBefore);
}
