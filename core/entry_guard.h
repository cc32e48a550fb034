#pragma once
// Every host entry point runs its body through one of these: the plug-in's floating-point mode for
// the duration of the call, and no exception ever unwinding into the host. Any escaping error
// (out of memory, a parse error, anything else) becomes the format's failure value.
//
// These guards run inside the body of an entry point (core/host_entry.h), which holds a host's
// cancellation off around them. The one thing let through is glibc's forced unwinding (pthread_exit,
// say from a host callback inside the call): swallowing it aborts the process.
#include "core/fp_control.h"

#include <utility>

#if defined(__GLIBC__)
#include <cxxabi.h>
#define NORIX_PASS_FORCED_UNWIND catch (abi::__forced_unwind&) { throw; }
#else
#define NORIX_PASS_FORCED_UNWIND
#endif
// glibc's unwind marker is no C++ object, so binding it to a reference trips the null-reference check
// of UBSan builds: the guards themselves are built without UBSan (the bodies they call keep it).
#if defined(__clang__)
#define NORIX_GUARD_ATTRIBUTES __attribute__((no_sanitize("undefined")))
#else
#define NORIX_GUARD_ATTRIBUTES __attribute__((no_sanitize_undefined))
#endif

namespace norix {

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
    HostCallFpGuard fpScope;
    return detail::callCatching(std::move(failureValue), std::forward<Body>(body));
}

// For entry points that return nothing: an error is swallowed after leaving state as it was.
template <typename Body>
void guardedHostCall(Body&& body)
{
    HostCallFpGuard fpScope;
    detail::callCatching(std::forward<Body>(body));
}

// The same without the floating-point scope, for entries that must not change the host's mode.
template <typename Result, typename Body>
Result guardedCall(Result failureValue, Body&& body)
{
    return detail::callCatching(std::move(failureValue), std::forward<Body>(body));
}

} // namespace norix
