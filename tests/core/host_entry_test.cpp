#include "core/host_entry.h"

#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include "core/entry_guard.h"
#include "tests/testkit/polling.h"

#include <pthread.h>

#include <atomic>

using namespace norix;

namespace {

// Work with addressable locals in frames of its own, as the plug-in's processing has: a sanitizer
// build poisons and clears their shadow around each call.
__attribute__((noinline)) float churn(int depth)
{
    volatile float frame[48];
    for (int i = 0; i < 48; ++i)
        frame[i] = static_cast<float>(depth * i);
    return frame[depth % 48] + (depth > 0 ? churn(depth - 1) : 0.0f);
}

struct CancelSettings {
    int state;
    int type;
};

CancelSettings currentSettings()
{
    CancelSettings now{};
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &now.state);
    pthread_setcancelstate(now.state, nullptr);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &now.type);
    pthread_setcanceltype(now.type, nullptr);
    return now;
}

std::atomic<int> heldState{-1}, heldType{-1};

int recordSettings(int answer)
{
    const CancelSettings inside = currentSettings();
    heldState = inside.state;
    heldType = inside.type;
    return answer;
}

// Inside: disabled and deferred; after: the host's own settings, whichever they are.
TEST(HostEntry, HoldsCancellationForTheCallAndGivesTheHostItsSettingsBack)
{
    const CancelSettings hostSettings[] = {{PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DEFERRED},
                                           {PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_ASYNCHRONOUS},
                                           {PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_DEFERRED},
                                           {PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_ASYNCHRONOUS}};
    for (const CancelSettings& host : hostSettings) {
        static CancelSettings theHost, after;
        theHost = host;
        static int answer;
        pthread_t thread;
        auto run = [](void*) -> void* {
            pthread_setcancelstate(theHost.state, nullptr);
            pthread_setcanceltype(theHost.type, nullptr);
            answer = hostEntry<&recordSettings>(7);
            after = currentSettings();
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, nullptr, run, nullptr), 0);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        EXPECT_EQ(answer, 7);
        EXPECT_EQ(heldState, PTHREAD_CANCEL_DISABLE);
        EXPECT_EQ(heldType, PTHREAD_CANCEL_DEFERRED);
        EXPECT_EQ(after.state, host.state) << host.state << "/" << host.type;
        EXPECT_EQ(after.type, host.type) << host.state << "/" << host.type;
    }
}

// A host whose thread cancels itself inside the plug-in (deferred, the default type): the call
// runs to its end, and the cancellation acts at the host's next cancellation point after it. The
// host is not built with the sanitizer (an instrumented frame that a forced unwind skips keeps its
// poison, which ASan's own thread exit then trips on).
std::atomic<bool> deferredBodyReturned, deferredAfterCall;

int cancelSelf()
{
    pthread_cancel(pthread_self());
    pthread_testcancel(); // held off: not the host's own cancellation point
    deferredBodyReturned = true;
    return 0;
}

__attribute__((no_sanitize_address)) void* deferredCancellingHost(void*)
{
    hostEntry<&cancelSelf>();
    pthread_testcancel();
    deferredAfterCall = true;
    return nullptr;
}

TEST(HostEntry, LetsTheHostCancelItsThreadAfterTheCall)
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
// and the thread is cancelled as it leaves the entry point, unwinding through the entry frame.
std::atomic<bool> entered, release, bodyReturned, afterCall;
std::atomic<long> laps;

void busyCall()
{
    guardedHostCall([] {
        entered = true;
        float sink = 0.0f;
        while (!release) {
            sink += churn(24);
            ++laps;
        }
        bodyReturned = sink >= 0.0f;
    });
}

int busyCallWithResult(int answer)
{
    busyCall();
    return answer;
}

template <typename Call>
void checkAsynchronousCancellation(Call call)
{
    static Call* theCall;
    entered = release = bodyReturned = afterCall = false;
    laps = 0;
    theCall = &call;
    auto host = [](void*) -> void* {
        pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        (*theCall)();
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

TEST(HostEntry, HoldsAnAsynchronousCancellationUntilTheCallEnds)
{
    checkAsynchronousCancellation([] { hostEntry<&busyCall>(); });
    checkAsynchronousCancellation([] { hostEntry<&busyCallWithResult>(3); });
}

// pthread_exit inside a call (a host callback may end its thread so) unwinds through the guard
// and the entry frame.
int exitInsideTheCall()
{
    return guardedHostCall(-1, []() -> int { pthread_exit(reinterpret_cast<void*>(42)); });
}

TEST(HostEntry, LetsAThreadExitThroughTheCall)
{
    pthread_t thread;
    auto host = [](void*) -> void* {
        hostEntry<&exitInsideTheCall>();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, nullptr, host, nullptr), 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_EQ(result, reinterpret_cast<void*>(42));
}

} // namespace

#else

// Windows threads have no cancellation: the entry is the body itself.
namespace {
int answer()
{
    return 5;
}
} // namespace

TEST(HostEntry, IsTheBodyWithoutCancellation)
{
    static_assert(norix::hostEntry<&answer> == &answer);
    EXPECT_EQ(norix::hostEntry<&answer>(), 5);
}

#endif
