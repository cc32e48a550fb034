#include "engine/mirrored_ring.h"

#include <cstdlib>
#include <cstring>

namespace zarn {

void MirroredRing::resize(int32_t requiredLength)
{
    if (requiredLength < 0)
        std::abort(); // a negative length means the caller's arithmetic overflowed
    int32_t size = 1;
    while (size <= requiredLength)
        size *= 2;
    // The storage first: if it cannot grow, the ring keeps its old size and history.
    storage_.resize(2 * static_cast<size_t>(size));
    size_ = size;
    mask_ = size - 1;
    clear();
}

void MirroredRing::clear()
{
    if (size_ > 0)
        std::memset(storage_.data(), 0, storage_.size() * sizeof(double));
    writeIndex_ = size_ - 1;
}

void MirroredRing::write(const double* samples, int32_t count)
{
    double* store = storage_.data();
    int32_t start = (writeIndex_ + 1) & mask_;
    int32_t first = size_ - start < count ? size_ - start : count;
    std::memcpy(store + start, samples, first * sizeof(double));
    std::memcpy(store + start + size_, samples, first * sizeof(double));
    int32_t rest = count - first;
    if (rest > 0) {
        std::memcpy(store, samples + first, rest * sizeof(double));
        std::memcpy(store + size_, samples + first, rest * sizeof(double));
    }
    writeIndex_ = (writeIndex_ + count) & mask_;
}

} // namespace zarn
