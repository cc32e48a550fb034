#pragma once
// FrameFifo: fixed-size frames from the audio thread to the editor, without either side waiting.
//
// Producer (pushFrame): records its frame rate, then tries to take the FIFO; a busy FIFO drops the
// frame. One frame in `ratio` is stored; a full FIFO overwrites its oldest frame.
// Consumer (popFramesForDisplay), once per timer tick of dt seconds:
//   1. elapsed += dt x 1.01 (kept across ticks that find the FIFO busy or empty);
//   2. try to take the FIFO; copy out up to `maximum` of the oldest frames without consuming them;
//   3. c = rate x elapsed / ratio + fraction, limited to [0, count - kept]; consume trunc(c)
//      frames, carry the rest of c as the new fraction; elapsed = 0.
// So the display walks through the frames at the producer's measured rate, 1 % faster, and shows
// the oldest frame again until enough time has passed to consume it.
//
// Taking the FIFO is one atomic exchange, never a wait, on either side: neither side ever needs
// more than a try, so no kernel lock is involved.
// Exactly one producer thread and one consumer thread. The read index grows without bound and is
// masked at every use; it is unsigned, so its wrap-around is defined and harmless (the capacity, a
// power of two, divides 2^32).
#include "core/errors.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace norix {

template <typename Frame>
class FrameFifo {
public:
    FrameFifo() = default;
    // See init.
    FrameFifo(uint32_t ratio, uint32_t capacity) { init(ratio, capacity); }
    ~FrameFifo() { destroy(); }
    FrameFifo(const FrameFifo&) = delete;
    FrameFifo& operator=(const FrameFifo&) = delete;

    // [UI thread] Sets up an empty FIFO storing one frame in `ratio`, with room for `capacity`
    // frames; both are powers of two (capacity 0 is allowed and stores nothing). Neither side may
    // run meanwhile. Raises OutOfMemoryError (the FIFO is then left with capacity 0).
    void init(uint32_t ratio, uint32_t capacity);
    // [UI thread] Frees the storage. Neither side may run meanwhile.
    void destroy();

    // [audio thread, lock-free] Offers a frame; dropped when the consumer holds the FIFO.
    // producerRate: frames per second the producer offers. Never allocates, never waits.
    void pushFrame(const Frame& frame, float producerRate);

    // [UI thread, lock-free] Copies up to `maximum` of the oldest frames into destination and
    // consumes as many as the time passed allows, keeping at least `keep` of those copied.
    // Returns the number copied; 0 when the FIFO is empty or the producer holds it.
    int popFramesForDisplay(int keep, double dt, int maximum, Frame* destination);

    uint32_t capacity() const { return capacity_; }

    // [UI thread] Holds the FIFO as the consumer does while it copies frames out: until
    // releaseConsumerHold the producer drops what it offers. False when the producer holds it.
    bool holdAsConsumer() { return tryTake(); }
    void releaseConsumerHold() { release(); }

private:
    static bool isPowerOfTwo(uint32_t value) { return value && !(value & (value - 1)); }
    bool tryTake() { return !taken_.exchange(true, std::memory_order_acquire); }
    void release() { taken_.store(false, std::memory_order_release); }

    uint32_t capacity_ = 0;
    std::unique_ptr<Frame[]> storage_;
    // Only while taken_.
    int32_t count_ = 0;
    uint32_t readIndex_ = 0;
    uint32_t pushCounter_ = 0;
    float fraction_ = 0.0f;
    // Set by init.
    uint32_t indexMask_ = 0;
    uint32_t decimationMask_ = 0;
    float inverseRatio_ = 1.0f;
    std::atomic<float> producerRate_{44100.0f}; // until the producer reports its own
    std::atomic<bool> taken_{false}; // one side holds the FIFO
    float elapsed_ = 0.0f; // consumer only, seconds
};

template <typename Frame>
void FrameFifo<Frame>::init(uint32_t ratio, uint32_t capacity)
{
    if (!isPowerOfTwo(ratio) || (capacity && !isPowerOfTwo(capacity)))
        std::abort(); // a programming error: masks need powers of two
    destroy();
    indexMask_ = capacity - 1;
    decimationMask_ = ratio - 1;
    inverseRatio_ = 1.0f / static_cast<float>(ratio);
    count_ = 0;
    readIndex_ = 0;
    pushCounter_ = 0;
    elapsed_ = 0.0f;
    fraction_ = 0.0f;
    if (capacity) {
        storage_.reset(new (std::nothrow) Frame[capacity]);
        if (!storage_)
            raiseOutOfMemory();
    }
    capacity_ = capacity;
}

template <typename Frame>
void FrameFifo<Frame>::destroy()
{
    storage_.reset();
    capacity_ = 0;
    count_ = 0;
}

template <typename Frame>
void FrameFifo<Frame>::pushFrame(const Frame& frame, float producerRate)
{
    producerRate_.exchange(producerRate, std::memory_order_relaxed);
    if (!tryTake())
        return;
    if (capacity_ && (++pushCounter_ & decimationMask_) == 0) {
        storage_[(readIndex_ + static_cast<uint32_t>(count_)) & indexMask_] = frame;
        if (static_cast<uint32_t>(count_) < capacity_)
            ++count_;
        else
            ++readIndex_; // the oldest frame was just overwritten
    }
    release();
}

template <typename Frame>
int FrameFifo<Frame>::popFramesForDisplay(int keep, double dt, int maximum, Frame* destination)
{
    elapsed_ = static_cast<float>(static_cast<double>(elapsed_) + dt * 1.01);
    if (!tryTake())
        return 0;
    int n = count_ < maximum ? count_ : maximum;
    if (n <= 0) {
        release();
        return 0;
    }
    int kept = keep < 0 ? 0 : keep < n ? keep : n - 1;
    for (int i = 0; i < n; ++i)
        destination[i] = storage_[(readIndex_ + static_cast<uint32_t>(i)) & indexMask_];

    float limit = static_cast<float>(count_ - kept);
    float c = producerRate_.load(std::memory_order_relaxed) * elapsed_ * inverseRatio_ + fraction_;
    if (!(c > 0.0f)) // NaN included
        c = 0.0f;
    else if (c > limit)
        c = limit;
    elapsed_ = 0.0f;
    int consume = static_cast<int>(c);
    fraction_ = c - static_cast<float>(consume);
    count_ -= consume;
    readIndex_ += static_cast<uint32_t>(consume);
    release();
    return n;
}

} // namespace norix
