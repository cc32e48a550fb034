#pragma once
// Every host entry point runs its body through one of these: the plug-in's floating-point mode for
// the duration of the call, and no exception ever unwinding into the host. Any escaping error
// (out of memory, a parse error, anything else) becomes the format's failure value.
//
// The one thing let through is glibc's forced unwinding: a host that cancels its own thread while
// it is inside the plug-in must see that thread unwind, and swallowing it aborts the process.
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

// Runs body() inside the floating-point scope; returns failureValue when it throws.
template <typename Result, typename Body>
NORIX_GUARD_ATTRIBUTES Result guardedHostCall(Result failureValue, Body&& body)
{
    HostCallFpGuard fpScope;
    try {
        return std::forward<Body>(body)();
    }
    NORIX_PASS_FORCED_UNWIND
    catch (...) {
        return failureValue;
    }
}

// For entry points that return nothing: an error is swallowed after leaving state as it was.
template <typename Body>
NORIX_GUARD_ATTRIBUTES void guardedHostCall(Body&& body)
{
    HostCallFpGuard fpScope;
    try {
        std::forward<Body>(body)();
    }
    NORIX_PASS_FORCED_UNWIND
    catch (...) {
    }
}

// The same without the floating-point scope, for entries that must not change the host's mode.
template <typename Result, typename Body>
NORIX_GUARD_ATTRIBUTES Result guardedCall(Result failureValue, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    }
    NORIX_PASS_FORCED_UNWIND
    catch (...) {
        return failureValue;
    }
}

} // namespace norix
