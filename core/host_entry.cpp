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

namespace norix::detail {

// Both are plain frames like the entry's (an unwind may start in either), built without the
// sanitizers' instrumentation for the same reasons.
NORIX_UNINSTRUMENTED_FRAME HeldCancellation holdCancellation()
{
    HeldCancellation held{PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DEFERRED};
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &held.state);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &held.type);
    return held;
}

NORIX_UNINSTRUMENTED_FRAME void restoreCancellation(HeldCancellation held)
{
    pthread_setcancelstate(held.state, nullptr);
    if (held.type == PTHREAD_CANCEL_DEFERRED)
        return;
#if defined(NORIX_ADDRESS_SANITIZER)
    // A cancellation requested during the call unwinds from the next call through the host's
    // frames, which glibc does without telling ASan: were they instrumented, their poison would
    // stay for the thread's exit to trip on. Told now, ASan forgets it.
    if (held.state == PTHREAD_CANCEL_ENABLE)
        __asan_handle_no_return();
#endif
    pthread_setcanceltype(held.type, nullptr);
}

} // namespace norix::detail

#endif
