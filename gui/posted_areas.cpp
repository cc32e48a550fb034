/*
 * Implements posting into the PostedAreas queue and the packing of its overflow box. post claims a
 * slot by compare-and-swap on the write position when that slot's sequence equals the position. If
 * the slot is still a round behind, the queue is full, and the rectangle is merged into the packed
 * box with a CAS loop. The taker's reset of a slot to readPosition + capacity is what lets the
 * next round claim it.
 */
#include "gui/posted_areas.h"

#include <algorithm>

namespace norix {

namespace {

// Out-of-range coordinates clamp: -3 packs as 0 and 70000 as 65535.
uint64_t field(int32_t value)
{
    return static_cast<uint64_t>(std::clamp(value, 0, 0xFFFF));
}

int32_t fieldAt(uint64_t box, int shift)
{
    return static_cast<int32_t>((box >> shift) & 0xFFFF);
}

} // namespace

PostedAreas::PostedAreas()
{
    // Slot i starts at sequence i, so the first poster at position i finds ahead == 0.
    for (size_t i = 0; i < capacity; ++i)
        slots_[i].sequence.store(i, std::memory_order_relaxed);
}

// Bits 0-15 minX, 16-31 minY, 32-47 maxX, 48-63 maxY.
uint64_t PostedAreas::packBox(const IntRect& r)
{
    return field(r.minX) | field(r.minY) << 16 | field(r.maxX) << 32 | field(r.maxY) << 48;
}

IntRect PostedAreas::unpackBox(uint64_t box)
{
    return {fieldAt(box, 0), fieldAt(box, 16), fieldAt(box, 32), fieldAt(box, 48)};
}

// Merging into emptyBox, whose minimum is 65535 and maximum 0, yields exactly the other box.
uint64_t PostedAreas::mergedBox(uint64_t a, uint64_t b)
{
    const IntRect x = unpackBox(a), y = unpackBox(b);
    return packBox({std::min(x.minX, y.minX), std::min(x.minY, y.minY), std::max(x.maxX, y.maxX),
                    std::max(x.maxY, y.maxY)});
}

void PostedAreas::post(const IntRect& r) noexcept
{
    size_t position = writePosition_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[position % capacity];
        // A difference, not a comparison: positions may wrap around on a 32-bit build.
        const auto ahead = static_cast<std::ptrdiff_t>(slot.sequence.load(std::memory_order_acquire) - position);
        if (ahead == 0) {
            // A weak CAS can fail spuriously; on failure, position is reloaded with the current
            // write position and the loop retries.
            if (writePosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                slot.rect = r;
                slot.sequence.store(position + 1, std::memory_order_release);
                return;
            }
        } else if (ahead < 0) {
            break; // full: the slot still holds a rectangle from the last round
        } else {
            position = writePosition_.load(std::memory_order_relaxed);
        }
    }
    const uint64_t mine = packBox(r);
    uint64_t box = overflow_.load(std::memory_order_relaxed);
    while (!overflow_.compare_exchange_weak(box, mergedBox(box, mine), std::memory_order_acq_rel)) {
    }
}

} // namespace norix
