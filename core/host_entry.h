#pragma once
// The one way in for a host: every function of ours that a host calls (the exports, every slot of
// an interface table, every descriptor callback) is hostEntry<body>, a frame of its own around body.
//
// A host may cancel its thread while that thread is inside the plug-in (JACK does so,
// asynchronously, to a client's process thread it stops while the plug-in's call is still going).
// An asynchronous cancellation is a signal that starts a forced unwind at whatever instruction it
// interrupts. The C++ unwinder ends the process (std::terminate) when that instruction lies in a
// frame with cleanups (an object with a destructor), a try block or a noexcept specification but
// is not a call, since such a frame's table lists only its calls. Frames without any of these are
// unwound through, as a host's C frames are.
//
// So the entry frame has none of them: its first act holds cancellation off (disabled and deferred,
// saving the host's state and type), the body then runs out of line (where the floating-point
// scope, the catch-all, the references and the locks of the call live, and where the plug-in's code
// is never stopped midway), and the host's state and type come back last. A cancellation landing
// before the hold or after the restore unwinds through the entry frame into the host; one requested
// during the call acts at its end: at once for an asynchronous thread, as a forced unwind from the
// restore through the entry frame, else at the host's next cancellation point. A thread with
// cancellation disabled keeps it so. Cost per call: four libc calls that make no system call.
//
// Windows threads have no such cancellation: there hostEntry<body> is body itself.
#include <type_traits>

namespace norix {

#if defined(__GLIBC__)

namespace detail {

// A frame an unwind may start in or pass through is built without the sanitizers' instrumentation:
// AddressSanitizer's poison of its locals would stay behind the unwind, and ThreadSanitizer's
// function-exit hook comes with a cleanup that runs it on unwinding, which gives the frame a
// handler table (a cancellation landing there would end the process).
#define NORIX_UNINSTRUMENTED_FRAME __attribute__((no_sanitize("address", "thread")))

// The calling thread's cancellation state and type as the host had them.
struct HeldCancellation {
    int state;
    int type;
};

// [any thread] Disables and defers the calling thread's cancellation; returns what it was.
HeldCancellation holdCancellation();
// [any thread] Gives the host back its state (while still deferred: nothing acts) and then its
// type: an asynchronous type with a cancellation requested meanwhile acts on it inside this call.
void restoreCancellation(HeldCancellation held);

template <auto Body, typename Function = decltype(Body)>
struct EntryFrame;

template <auto Body, typename R, typename... Args>
struct EntryFrame<Body, R (*)(Args...)> {
    static_assert((std::is_void_v<R> || std::is_trivially_destructible_v<R>) &&
                      (std::is_trivially_destructible_v<Args> && ...),
                  "nothing in the entry frame may need a cleanup");

    // No cleanups, no try, not noexcept, no sanitizer instrumentation.
    NORIX_UNINSTRUMENTED_FRAME static R enter(Args... args)
    {
        const HeldCancellation held = holdCancellation();
        if constexpr (std::is_void_v<R>) {
            body(args...);
            restoreCancellation(held);
        } else {
            const R result = body(args...);
            restoreCancellation(held);
            return result;
        }
    }

    // Out of line, so that none of the body's cleanups is ever in the entry frame.
    [[gnu::noinline]] static R body(Args... args) { return Body(args...); }
};

template <auto Body, typename R, typename... Args>
struct EntryFrame<Body, R (*)(Args...) noexcept> : EntryFrame<Body, R (*)(Args...)> {};

} // namespace detail

// The function a host is given for body (a function of the host's signature).
template <auto Body>
inline constexpr auto hostEntry = &detail::EntryFrame<Body>::enter;

#else

template <auto Body>
inline constexpr auto hostEntry = Body;

#endif

} // namespace norix
