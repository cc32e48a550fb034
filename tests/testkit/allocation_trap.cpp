/*
 * Replaces the global allocation functions so that tests can count a thread's heap allocations and
 * make them fail. All state is thread_local: AllocationTrap raises armedDepth so noteAllocation
 * counts, AllocationFailure raises failingDepth so allocationRefused turns down every nonzero
 * request, and SingleAllocationFailure sets a countdown that refuses one. Under a sanitizer its
 * malloc hook counts; with the address sanitizer on glibc, malloc, calloc and realloc refuse
 * before forwarding; plain glibc builds wrap malloc around the C library's own entry points;
 * elsewhere only operator new is counted.
 */
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRAP_USES_SANITIZER_HOOKS 1
// From the sanitizer runtime (gcc ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#if defined(__SANITIZE_ADDRESS__) && defined(__GLIBC__)
// The address sanitizer's runtime exports its allocator under these names as well; malloc, calloc
// and realloc defined here take precedence and hand every allocation they do not refuse to it, so
// that failures can be injected while the sanitizer still checks every block.
#define TRAP_FORWARDS_TO_ASAN 1
extern "C" void* __interceptor_malloc(size_t);
extern "C" void* __interceptor_calloc(size_t, size_t);
extern "C" void* __interceptor_realloc(void*, size_t);
#endif
#elif defined(__GLIBC__)
#define TRAP_INTERPOSES_MALLOC 1
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
#endif

namespace {

thread_local int armedDepth = 0;
thread_local size_t seenAllocations = 0;
thread_local int failingDepth = 0;
// SIZE_MAX means no single failure is pending; any other value is how many requests still pass
// before one is refused.
constexpr size_t noPendingFailure = SIZE_MAX;
thread_local size_t allocationsBeforeFailure = noPendingFailure;
thread_local bool singleFailureHappened = false;

// Zero-size requests are never refused; a live AllocationFailure refuses all others. With
// allocationsBeforeFailure set to 2, the first two calls bring it to 1 and 0 and pass, the third
// finds 0, resets it to noPendingFailure, records the hit and returns true.
[[maybe_unused]] inline bool allocationRefused(size_t size)
{
    if (size == 0)
        return false;
    if (failingDepth > 0)
        return true;
    if (allocationsBeforeFailure == noPendingFailure)
        return false;
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
        return false;
    }
    allocationsBeforeFailure = noPendingFailure;
    singleFailureHappened = true;
    return true;
}

inline void noteAllocation()
{
    if (armedDepth > 0)
        ++seenAllocations;
}

[[maybe_unused]] void* allocateOrThrow(size_t size)
{
    noteAllocation();
    // malloc(0) may return null, which would read as a failure, so zero-size requests ask for one
    // byte.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* allocateAlignedOrThrow(size_t size, size_t alignment)
{
    noteAllocation();
    void* block = nullptr;
    // posix_memalign needs a power-of-two multiple of sizeof(void*), so smaller alignments are
    // raised to it.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
#if defined(_WIN32)
    block = _aligned_malloc(size ? size : 1, alignment);
#else
    if (posix_memalign(&block, alignment, size ? size : 1) != 0)
        block = nullptr;
#endif
    if (!block)
        throw std::bad_alloc();
    return block;
}

void freeAligned(void* block)
{
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

#if TRAP_USES_SANITIZER_HOOKS
void mallocHook(const volatile void*, size_t)
{
    noteAllocation();
}
void freeHook(const volatile void*) {}
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
#endif

} // namespace

#if TRAP_FORWARDS_TO_ASAN
// Tail calls, so that the sanitizer sees the real caller: the leak checker leaves out what the
// dynamic loader allocates by looking at who called malloc.
#define TRAP_TAIL_CALLS __attribute__((optimize("optimize-sibling-calls")))
extern "C" TRAP_TAIL_CALLS void* malloc(size_t size)
{
    if (allocationRefused(size))
        return nullptr;
    return __interceptor_malloc(size);
}
extern "C" TRAP_TAIL_CALLS void* calloc(size_t count, size_t size)
{
    if (allocationRefused(count * size))
        return nullptr;
    return __interceptor_calloc(count, size);
}
extern "C" TRAP_TAIL_CALLS void* realloc(void* block, size_t size)
{
    if (allocationRefused(size))
        return nullptr;
    return __interceptor_realloc(block, size);
}
#endif

#if TRAP_INTERPOSES_MALLOC
extern "C" void* malloc(size_t size)
{
    noteAllocation();
    // Counted before the refusal check, so a refused request still shows in allocations().
    return allocationRefused(size) ? nullptr : __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return allocationRefused(count * size) ? nullptr : __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size)
{
    noteAllocation();
    return allocationRefused(size) ? nullptr : __libc_realloc(block, size);
}
extern "C" void free(void* block)
{
    __libc_free(block);
}
#endif

void* operator new(size_t size)
{
#if TRAP_INTERPOSES_MALLOC
    noteAllocation();
    // Checks with size 1 rather than size, so that operator new(0) can be refused too.
    void* block = allocationRefused(1) ? nullptr : __libc_malloc(size ? size : 1); // not malloc(): that would count it twice
    if (!block)
        throw std::bad_alloc();
    return block;
#elif TRAP_USES_SANITIZER_HOOKS
    // The sanitizer's malloc hook counts this one.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
#else
    return allocateOrThrow(size);
#endif
}
void* operator new[](size_t size) { return operator new(size); }
// Turns the bad_alloc of the throwing form, a refused allocation included, into null.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Plain deletes go to free, which in the interposing build is __libc_free, where operator new took
// its blocks from.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

// Aligned forms are counted but never refused by the trap, and their blocks must go back through
// freeAligned, as _aligned_malloc blocks cannot be freed with free.
void* operator new(size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, size_t(alignment)); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, size_t(alignment)); }
void operator delete(void* block, std::align_val_t) noexcept { freeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { freeAligned(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { freeAligned(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { freeAligned(block); }

namespace testkit {

// Keeps the thread's count at arming, so allocations() and the destructor report only this scope,
// even with nested traps sharing the counter.
AllocationTrap::AllocationTrap() : countAtStart_(seenAllocations)
{
    ++armedDepth;
}

AllocationTrap::~AllocationTrap()
{
    // A disarmed trap has already left armedDepth, so it must not decrement it again or check
    // anything.
    if (!armed_)
        return;
    --armedDepth;
    size_t seen = seenAllocations - countAtStart_;
    EXPECT_EQ(seen, 0u) << "heap allocations inside an AllocationTrap scope";
}

size_t AllocationTrap::allocations() const
{
    return seenAllocations - countAtStart_;
}

void AllocationTrap::disarm()
{
    if (armed_) {
        armed_ = false;
        --armedDepth;
    }
}

AllocationFailure::AllocationFailure()
{
    ++failingDepth;
}

AllocationFailure::~AllocationFailure()
{
    --failingDepth;
}

// Replaces any pending countdown on this thread and clears the last result; the destructor drops
// the countdown even when it was never reached.
SingleAllocationFailure::SingleAllocationFailure(size_t allocationsBefore)
{
    allocationsBeforeFailure = allocationsBefore;
    singleFailureHappened = false;
}

SingleAllocationFailure::~SingleAllocationFailure()
{
    allocationsBeforeFailure = noPendingFailure;
}

bool SingleAllocationFailure::happened() const
{
    return singleFailureHappened;
}

bool allocationsCanBeMadeToFail()
{
#if TRAP_INTERPOSES_MALLOC || TRAP_FORWARDS_TO_ASAN
    return true;
#else
    return false;
#endif
}

bool trapSeesMalloc()
{
#if TRAP_INTERPOSES_MALLOC || TRAP_USES_SANITIZER_HOOKS
    return true;
#else
    return false;
#endif
}

} // namespace testkit
