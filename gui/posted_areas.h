#pragma once
// PostedAreas: rectangles handed over by threads that must neither lock nor allocate (a parameter
// listener on the audio thread), for one thread at a time to take later.
//
// A bounded queue of `capacity` slots, each with a sequence number: a poster claims the next slot
// by compare-and-swap on the write position and publishes the rectangle by storing the slot's
// sequence (release); the taker reads slots in order while their sequence says they are written.
// A rectangle that finds the queue full is merged into one overflow box, a single 64-bit word of
// four 16-bit coordinates (limited to [0, 65535]; the editor is never larger) updated by
// compare-and-swap, so nothing posted is ever lost.
//
// Threads: post [any thread, lock-free, never allocates]; take [one thread at a time].
#include "graphics/image.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace norix {

class PostedAreas {
public:
    static constexpr size_t capacity = 64;

    PostedAreas();
    PostedAreas(const PostedAreas&) = delete;
    PostedAreas& operator=(const PostedAreas&) = delete;

    // [any thread] Queues a non-empty rectangle (empty ones are the caller's to skip).
    void post(const IntRect& r) noexcept;

    // [one thread at a time] Hands every queued rectangle to take, oldest first, then the overflow
    // box when there is one, and forgets them. A slot a poster is still writing stays for the
    // next call, with those after it.
    template <typename Take>
    void take(Take&& taker)
    {
        for (;;) {
            Slot& slot = slots_[readPosition_ % capacity];
            if (slot.sequence.load(std::memory_order_acquire) != readPosition_ + 1)
                break;
            const IntRect r = slot.rect;
            slot.sequence.store(readPosition_ + capacity, std::memory_order_release);
            ++readPosition_;
            taker(r);
        }
        const IntRect box = unpackBox(overflow_.exchange(emptyBox, std::memory_order_acq_rel));
        if (!box.empty())
            taker(box);
    }

private:
    struct Slot {
        std::atomic<size_t> sequence{0};
        IntRect rect;
    };
    static constexpr uint64_t emptyBox = 0x0000'0000'FFFF'FFFFull; // min 65535, max 0
    static uint64_t packBox(const IntRect& r);
    static IntRect unpackBox(uint64_t box);
    static uint64_t mergedBox(uint64_t a, uint64_t b);

    std::array<Slot, capacity> slots_;
    std::atomic<size_t> writePosition_{0};
    size_t readPosition_ = 0; // the taker's own
    std::atomic<uint64_t> overflow_{emptyBox};
};

} // namespace norix
