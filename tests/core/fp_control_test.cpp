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

#if defined(__GLIBC__)
#include "tests/testkit/polling.h"

#include <pthread.h>

#include <atomic>

// Work with addressable locals in frames of its own, as the plug-in's processing has: a sanitizer
// build poisons and clears their shadow around each call.
static __attribute__((noinline)) float churn(int depth)
{
    volatile float frame[48];
    for (int i = 0; i < 48; ++i)
        frame[i] = static_cast<float>(depth * i);
    return frame[depth % 48] + (depth > 0 ? churn(depth - 1) : 0.0f);
}

// A host whose thread cancels itself inside the plug-in (deferred, the default type): the call
// runs to its end, and the cancellation acts at the host's next cancellation point after it. The
// host is not built with the sanitizer (an instrumented frame that a forced unwind skips keeps its
// poison, which ASan's own thread exit then trips on).
static std::atomic<bool> deferredBodyReturned, deferredAfterCall;

static __attribute__((no_sanitize_address)) void* deferredCancellingHost(void*)
{
    guardedHostCall(-1, [] {
        pthread_cancel(pthread_self());
        pthread_testcancel(); // held off: not the host's own cancellation point
        deferredBodyReturned = true;
        return 0;
    });
    pthread_testcancel();
    deferredAfterCall = true;
    return nullptr;
}

TEST(EntryGuard, LetsTheHostCancelItsThreadAfterTheCall)
{
    deferredBodyReturned = deferredAfterCall = false;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, deferredCancellingHost, nullptr), 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_TRUE(deferredBodyReturned);
    EXPECT_FALSE(deferredAfterCall);
}

// A host that cancels its process thread asynchronously from another thread while the plug-in's call
// is still running (JACK stopping a client that an overrun left behind): the call runs to its end,
// and the thread is cancelled as it leaves the entry point, unwinding through the guard. Before the
// guard held cancellation off, the signal stopped the body anywhere, and in the ASan build the
// unwind then crashed on the shadow of the frames it had skipped.
template <typename Call>
void checkAsynchronousCancellation(Call call)
{
    static std::atomic<bool> entered, release, bodyReturned, afterCall;
    static std::atomic<long> laps;
    static Call* theCall;
    entered = release = bodyReturned = afterCall = false;
    laps = 0;
    theCall = &call;
    auto host = [](void*) -> void* {
        pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        (*theCall)([] {
            entered = true;
            float sink = 0.0f;
            while (!release) {
                sink += churn(24);
                ++laps;
            }
            bodyReturned = sink >= 0.0f;
        });
        afterCall = true;
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, host, nullptr), 0);
    testkit::Deadline deadline(std::chrono::seconds(20));
    bool started = deadline.waitUntil([] { return entered.load(); });
    pthread_cancel(thread);
    // The body goes on after the request: unheld, the signal stops it within its first lap.
    long requestedAt = laps;
    bool ranOn = started && deadline.waitUntil([&] { return laps > requestedAt + 200; });
    release = true;
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_TRUE(started);
    EXPECT_TRUE(ranOn) << "the cancellation stopped the call after " << laps - requestedAt << " laps";
    EXPECT_TRUE(bodyReturned);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_FALSE(afterCall);
}

TEST(EntryGuard, HoldsAnAsynchronousCancellationUntilTheCallEnds)
{
    checkAsynchronousCancellation([](auto body) { guardedHostCall([&] { body(); }); });
    checkAsynchronousCancellation([](auto body) { guardedHostCall(-1, [&] { body(); return 0; }); });
    checkAsynchronousCancellation([](auto body) { guardedCall(-1, [&] { body(); return 0; }); });
}

// pthread_exit inside a call (a host callback may end its thread so) unwinds through the guard.
TEST(EntryGuard, LetsAThreadExitThroughTheCall)
{
    pthread_t thread;
    auto host = [](void*) -> void* {
        guardedHostCall(-1, []() -> int { pthread_exit(reinterpret_cast<void*>(42)); });
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, nullptr, host, nullptr), 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_EQ(result, reinterpret_cast<void*>(42));
}
#endif
