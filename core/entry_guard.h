#pragma once
// Every host entry point runs its body through one of these: the plug-in's floating-point mode for
// the duration of the call, and no exception ever unwinding into the host. Any escaping error
// (out of memory, a parse error, anything else) becomes the format's failure value.
//
// A host may cancel its thread while that thread is inside the plug-in (JACK does so, asynchronously,
// to a client's process thread it stops while the plug-in's run is still going, which happens when
// the machine is busy). The plug-in's code is not written to be stopped at any instruction (it
// holds locks and half-updated state, and a sanitizer build loses track of the frames a signal
// skips), so each call holds a cancellation off until its body has returned: the cancellation then
// acts at the call's end (at once when the thread's type is asynchronous, else at the host's next
// cancellation point), and the thread unwinds from the entry point through the host's own frames.
// The one thing let through the guard is glibc's forced unwinding (pthread_exit, say from a host
// callback inside the call): swallowing it aborts the process.
#include "core/fp_control.h"

#include <utility>

#if defined(__GLIBC__)
#include <cxxabi.h>
#include <pthread.h>
#define NORIX_PASS_FORCED_UNWIND catch (abi::__forced_unwind&) { throw; }
#else
#define NORIX_PASS_FORCED_UNWIND
#endif
// Under AddressSanitizer a forced unwind that glibc starts must first clear the stack's shadow.
#if defined(__SANITIZE_ADDRESS__)
#define NORIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORIX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(NORIX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#define NORIX_UNPOISON_FOR_UNWIND() __asan_handle_no_return()
#else
#define NORIX_UNPOISON_FOR_UNWIND() ((void)0)
#endif
// glibc's unwind marker is no C++ object, so binding it to a reference trips the null-reference check
// of UBSan builds: the guards themselves are built without UBSan (the bodies they call keep it).
#if defined(__clang__)
#define NORIX_GUARD_ATTRIBUTES __attribute__((no_sanitize("undefined")))
#else
#define NORIX_GUARD_ATTRIBUTES __attribute__((no_sanitize_undefined))
#endif

namespace norix {

#if defined(__GLIBC__)
// Holds off the calling thread's cancellation for one host call: disabled and deferred from
// construction until release(), which restores the host's state and type. Restoring an
// asynchronous type with a cancellation requested meanwhile acts on it inside release(), as an
// ordinary forced unwind from a call; a deferred one acts at the host's next cancellation point.
// release() is a plain call rather than a destructor, since the unwind may start there.
class HostCallCancellationHold {
public:
    HostCallCancellationHold() noexcept
    {
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state_);
        pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type_);
    }
    NORIX_GUARD_ATTRIBUTES void release()
    {
        pthread_setcancelstate(state_, nullptr); // while deferred: never acts here
        try {
            pthread_setcanceltype(type_, nullptr); // asynchronous again: a pending cancellation acts now
        }
        catch (abi::__forced_unwind&) {
            // The thread unwinds from here through the entry point and the host. ASan clears the
            // shadow of the frames a throw leaves, but glibc starts this unwind without it: told
            // here, it forgets the frames' poison, which its own thread exit would otherwise trip on.
            NORIX_UNPOISON_FOR_UNWIND();
            throw;
        }
    }
    HostCallCancellationHold(const HostCallCancellationHold&) = delete;
    HostCallCancellationHold& operator=(const HostCallCancellationHold&) = delete;

private:
    int state_ = PTHREAD_CANCEL_ENABLE;
    int type_ = PTHREAD_CANCEL_DEFERRED;
};
#else
class HostCallCancellationHold {
public:
    void release() {}
};
#endif

namespace detail {

// body() with every error but glibc's forced unwinding turned into failureValue.
template <typename Result, typename Body>
NORIX_GUARD_ATTRIBUTES Result callCatching(Result failureValue, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    }
    NORIX_PASS_FORCED_UNWIND
    catch (...) {
        return failureValue;
    }
}

template <typename Body>
NORIX_GUARD_ATTRIBUTES void callCatching(Body&& body)
{
    try {
        std::forward<Body>(body)();
    }
    NORIX_PASS_FORCED_UNWIND
    catch (...) {
    }
}

} // namespace detail

// Runs body() inside the floating-point scope; returns failureValue when it throws.
template <typename Result, typename Body>
Result guardedHostCall(Result failureValue, Body&& body)
{
    HostCallCancellationHold cancellation;
    HostCallFpGuard fpScope;
    Result result = detail::callCatching(std::move(failureValue), std::forward<Body>(body));
    cancellation.release(); // a cancellation requested during the call may unwind from here
    return result;
}

// For entry points that return nothing: an error is swallowed after leaving state as it was.
template <typename Body>
void guardedHostCall(Body&& body)
{
    HostCallCancellationHold cancellation;
    HostCallFpGuard fpScope;
    detail::callCatching(std::forward<Body>(body));
    cancellation.release();
}

// The same without the floating-point scope, for entries that must not change the host's mode.
template <typename Result, typename Body>
Result guardedCall(Result failureValue, Body&& body)
{
    HostCallCancellationHold cancellation;
    Result result = detail::callCatching(std::move(failureValue), std::forward<Body>(body));
    cancellation.release();
    return result;
}

} // namespace norix
