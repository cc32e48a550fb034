#pragma once
// MirroredRing: a power-of-two ring of doubles whose every sample is stored twice (at p and
// p + size), so that any run of up to `size` consecutive past samples is one contiguous read.
//
// 1. The write index is the position of the newest sample; it starts at size - 1 so the first
//    sample lands at position 0, and the storage starts zeroed (silence before the first write).
// 2. write(x, n) appends n samples, wrapping once at most (n <= size).
// 3. fromNewest(back) points at the `back + 1` consecutive samples up to the newest.
#include "core/grow_array.h"

#include <cstdint>

namespace zarn {

class MirroredRing {
public:
    // Sizes the ring to the smallest power of two greater than requiredLength and clears it.
    // Allocates only when it must grow; raises norix::OutOfMemoryError, and then the ring is left
    // as it was. [audio thread, reset only]
    void resize(int32_t requiredLength);
    // Zeroes the history and restarts the write index; never allocates.
    void clear();

    void write(const double* samples, int32_t count);

    // Pointer to the sample that lies `back` samples before the newest one; the `back + 1`
    // samples up to the newest follow it contiguously. back < size.
    const double* fromNewest(int32_t back) const { return storage_.data() + writeIndex_ + size_ - back; }
    // The same run, writable, for a reader that takes these samples and never looks at them again
    // (a delay line's output, scaled in place): a change reaches one of the two copies only.
    double* consumeFromNewest(int32_t back) { return storage_.data() + writeIndex_ + size_ - back; }

    int32_t size() const { return size_; }
    int32_t writeIndex() const { return writeIndex_; }

private:
    norix::GrowArray<double> storage_{32};
    int32_t size_ = 0;
    int32_t mask_ = 0;
    int32_t writeIndex_ = -1;
};

} // namespace zarn
