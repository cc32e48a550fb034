#pragma once
// The hand-off between the host's threads and the audio thread of the VST2 adapter.
//
// Set-up changes (sample rate, block size, channel counts) are not queued message by message:
// each one carries the whole set-up, so only the latest matters. Vst2SetupMailbox keeps that one
// record (coalescing: any number of set-up calls costs one slot and never waits), stamped with a
// generation count. The audio thread takes it with a try-lock and simply tries again at the next
// block when a host thread is writing it.
//
// MIDI from the host goes through Vst2EventRing: a bounded lock-free ring (capacity 2048) that any
// number of threads push into and only the audio thread pops. A push into a full ring drops the
// event and returns false; nothing ever waits. A failed pop leaves the caller's event untouched.
#include "client/midi_queue.h"
#include "core/lazy_mutex.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace norix {

// The set-up a host announced.
struct Vst2Setup {
    int32_t blockSize = 128;   // the host's largest frames per call
    float sampleRate = 44100;  // Hz
    int32_t hostInputs = 0;    // channel counts the host announced
    int32_t hostOutputs = 0;
    int32_t legalInputs = 0;   // the IOConfiguration chosen for them
    int32_t legalOutputs = 0;

    bool operator==(const Vst2Setup&) const = default;
};

class Vst2SetupMailbox {
public:
    explicit Vst2SetupMailbox(const Vst2Setup& initial) : setup_(initial) { lock_.ensureCreated(); }

    // [host threads] The current set-up (and its generation), for a change to be made from.
    Vst2Setup current(uint32_t* generation = nullptr);
    // [host threads] Stores a set-up and advances the generation, unless it equals the stored one
    // (hosts repeat set-up calls; a repeat must not reset the engine).
    void post(const Vst2Setup& setup);
    // [any thread, lock-free] Counts the set-ups posted so far.
    uint32_t generation() const { return generation_.load(std::memory_order_acquire); }
    // [audio thread, never waits] Copies the latest set-up and its generation; false when a host
    // thread holds the record right now (out and generation are then untouched).
    bool tryTake(Vst2Setup& out, uint32_t& generation);

private:
    LazyMutex lock_;
    Vst2Setup setup_;                      // under lock_
    std::atomic<uint32_t> generation_{0};  // written under lock_
};

class Vst2EventRing {
public:
    static constexpr size_t capacity = 2048;

    Vst2EventRing();
    // [any thread, lock-free] False (event dropped) when the ring is full.
    bool tryPush(const MidiEvent& event);
    // [audio thread, lock-free] The oldest event into out; false (out untouched) when empty.
    bool tryPop(MidiEvent& out);

private:
    // A slot is free for the push of position p when its sequence is p, and holds the event of
    // position p when its sequence is p + 1.
    struct Slot {
        std::atomic<size_t> sequence;
        MidiEvent event;
    };
    static_assert((capacity & (capacity - 1)) == 0);

    std::array<Slot, capacity> slots_;
    alignas(64) std::atomic<size_t> pushPosition_{0};
    alignas(64) std::atomic<size_t> popPosition_{0};
};

} // namespace norix
