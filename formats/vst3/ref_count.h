#pragma once
// RefCount: the reference count of a VST 3 object. It starts at 1 (the creator's reference),
// changes atomically, and tells the caller of release when the last reference went.
#include <atomic>
#include <cstdint>

namespace norix {

class RefCount {
public:
    // [any thread] The new count.
    uint32_t retain() { return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1); }
    // [any thread] Adds a reference unless the count already reached 0 (the object is going).
    bool tryRetain()
    {
        int32_t count = count_.load(std::memory_order_relaxed);
        while (count > 0) {
            if (count_.compare_exchange_weak(count, count + 1, std::memory_order_acquire))
                return true;
        }
        return false;
    }
    // [any thread] The new count; at 0 the caller destroys the object.
    uint32_t release() { return static_cast<uint32_t>(count_.fetch_sub(1, std::memory_order_acq_rel) - 1); }

private:
    std::atomic<int32_t> count_{1};
};

} // namespace norix
