/*
 * Implements the set-up mailbox and the MIDI ring declared alongside. The mailbox calls share
 * lock_: current and post wait for it, while tryTake only tries it, so the audio thread never
 * blocks. In the ring, each slot's sequence tells a pusher whether the slot is free for its
 * position and tells the popper whether that slot's event is fully written.
 */
#include "formats/vst2/vst2_message_queue.h"

namespace norix {

Vst2Setup Vst2SetupMailbox::current(uint32_t* generation)
{
    LazyMutexLock lock(lock_);
    if (generation)
        *generation = generation_.load(std::memory_order_relaxed);
    return setup_;
}

void Vst2SetupMailbox::post(const Vst2Setup& setup)
{
    LazyMutexLock lock(lock_);
    // Returning before the generation moves means a repeated set-up looks unchanged to a reader
    // comparing generations.
    if (setup == setup_)
        return;
    setup_ = setup;
    generation_.fetch_add(1, std::memory_order_release);
}

bool Vst2SetupMailbox::tryTake(Vst2Setup& out, uint32_t& generation)
{
    if (!lock_.tryLock())
        return false;
    out = setup_;
    generation = generation_.load(std::memory_order_relaxed);
    lock_.unlock();
    return true;
}

Vst2EventRing::Vst2EventRing()
{
    // Slot i starts at sequence i, so it is free for the push of position i in the first lap.
    for (size_t i = 0; i < capacity; ++i)
        slots_[i].sequence.store(i, std::memory_order_relaxed);
}

bool Vst2EventRing::tryPush(const MidiEvent& event)
{
    size_t position = pushPosition_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[position & (capacity - 1)];
        const size_t sequence = slot.sequence.load(std::memory_order_acquire);
        // With the ring full, position 2048 maps to slot 0, whose sequence is still 1: the lag is
        // 1 - 2048, which is negative.
        const auto lag = static_cast<std::ptrdiff_t>(sequence - position);
        if (lag == 0) {
            // The slot is free for this position: claim it, or learn who did.
            if (pushPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                slot.event = event;
                slot.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (lag < 0) {
            return false; // full: the slot still holds the event of the previous lap
        } else {
            // Another pusher has already passed this position, so reload the shared position and
            // retry.
            position = pushPosition_.load(std::memory_order_relaxed);
        }
    }
}

bool Vst2EventRing::tryPop(MidiEvent& out)
{
    const size_t position = popPosition_.load(std::memory_order_relaxed);
    Slot& slot = slots_[position & (capacity - 1)];
    if (slot.sequence.load(std::memory_order_acquire) != position + 1)
        return false; // empty, or the producer of this slot has not finished writing it
    out = slot.event;
    // Sequence position + capacity frees the slot for the push one lap later.
    slot.sequence.store(position + capacity, std::memory_order_release);
    popPosition_.store(position + 1, std::memory_order_relaxed);
    return true;
}

} // namespace norix
