#include "core/host_entry.h"

#if defined(__GLIBC__)
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#define NORIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORIX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(NORIX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

#if defined(__SANITIZE_THREAD__)
#define NORIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NORIX_THREAD_SANITIZER 1
#endif
#endif
#if defined(NORIX_THREAD_SANITIZER)
#include <dlfcn.h>
#endif

namespace norix::detail {

namespace {

#if defined(NORIX_THREAD_SANITIZER)
// ThreadSanitizer wraps these two in interceptors of its own, which run while the host's thread is
// still asynchronously cancellable: a cancellation landing inside one leaves the sanitizer's runtime
// locked for every other thread. Its build calls the C library's own, looked up once at load.
using SetCancel = int (*)(int, int*);
SetCancel libcFunction(const char* name, SetCancel fallback)
{
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    void* found = libc ? dlsym(libc, name) : nullptr;
    if (libc)
        dlclose(libc);
    return found ? reinterpret_cast<SetCancel>(found) : fallback;
}
const SetCancel setCancelState = libcFunction("pthread_setcancelstate", &pthread_setcancelstate);
const SetCancel setCancelType = libcFunction("pthread_setcanceltype", &pthread_setcanceltype);
#else
constexpr auto setCancelState = &pthread_setcancelstate;
constexpr auto setCancelType = &pthread_setcanceltype;
#endif

} // namespace

// Both are plain frames like the entry's (an unwind may start in either), built without the
// sanitizers' instrumentation for the same reasons.
NORIX_UNINSTRUMENTED_FRAME HeldCancellation holdCancellation()
{
    HeldCancellation held{PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DEFERRED};
    setCancelState(PTHREAD_CANCEL_DISABLE, &held.state);
    setCancelType(PTHREAD_CANCEL_DEFERRED, &held.type);
    return held;
}

NORIX_UNINSTRUMENTED_FRAME void restoreCancellation(HeldCancellation held)
{
    setCancelState(held.state, nullptr);
    if (held.type == PTHREAD_CANCEL_DEFERRED)
        return;
#if defined(NORIX_ADDRESS_SANITIZER)
    // A cancellation requested during the call unwinds from the next call through the host's
    // frames, which glibc does without telling ASan: were they instrumented, their poison would
    // stay for the thread's exit to trip on. Told now, ASan forgets it.
    if (held.state == PTHREAD_CANCEL_ENABLE)
        __asan_handle_no_return();
#endif
    setCancelType(held.type, nullptr);
}

} // namespace norix::detail

#endif
