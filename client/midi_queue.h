#pragma once
// MIDI events stamped with a frame offset, and the queue that hands them out in time order.
//
// MidiEventQueue is a binary min-heap ordered by absolute frame position, ties broken by arrival:
//   1. push adds the queue's frame base (frames rendered since the last reset) to the event's
//      offset, stamps it with the arrival counter and sifts it up;
//   2. a before b when a.offset < b.offset, or when the offsets are equal and the signed 32-bit
//      difference a.arrival - b.arrival is negative (so the order survives the counter wrapping);
//   3. removeEarliest moves the last element to the top and sifts it down.
// Element 0 of the heap is an unused sentinel; elements 1 .. count - 1 are the heap (children of
// i are 2i and 2i + 1).
//
// Threads: a queue belongs to the audio thread. Storage survives reset(), so once it has grown to
// its working size neither push nor removal allocates; tryPushWithinCapacity never allocates.
#include "core/grow_array.h"

#include <algorithm>
#include <cstdint>

namespace norix {

struct MidiEvent {
    int32_t offset = 0; // frames from the start of the current chunk when pushed, absolute inside a queue
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t unused = 0; // always 0
};

class MidiEventQueue {
public:
    // Empty, with storage for the sentinel and one event.
    MidiEventQueue();

    // Empties the queue and zeroes frame base and arrival counter; keeps the storage.
    void reset();
    // Empties the queue; frame base and arrival counter go on (the next events keep their order
    // after the dropped ones).
    void clear();
    // Makes room for at least `events` events without further allocation. [not the audio thread]
    void reserve(size_t events);
    // Makes room for exactly `events` events and lets tryPushWithinCapacity keep no more than that,
    // whatever spare room the storage has. [not the audio thread]
    void limitTo(size_t events);

    // [audio thread] Adds an event; grows the storage when full (raises OutOfMemoryError).
    void push(const MidiEvent& event);
    // [audio thread] Adds an event when there is room; false (event dropped) when full.
    bool tryPushWithinCapacity(const MidiEvent& event);

    bool empty() const { return heap_.size() <= 1; }
    size_t size() const { return heap_.size() - 1; }
    // Events tryPushWithinCapacity accepts: the storage's room, or the limit when one was set.
    size_t capacity() const { return std::min(heap_.capacity() - 1, pushLimit_); }
    // The earliest event, offset absolute. The queue must not be empty.
    const MidiEvent& earliest() const { return heap_[1].event; }
    // Removes the earliest event. The queue must not be empty.
    void removeEarliest();

    int32_t frameBase() const { return frameBase_; }
    void advanceFrameBase(int32_t frames) { frameBase_ += frames; }
    // For tests of the arrival order across the counter's wrap.
    void setArrivalCounter(int32_t next) { arrivalCounter_ = next; }

private:
    struct QueuedEvent {
        MidiEvent event;
        int32_t arrival;
    };

    static bool comesFirst(const QueuedEvent& a, const QueuedEvent& b);
    void insert(const MidiEvent& event);
    void siftUp(size_t i);
    void siftDown(size_t i);
    void resetHeap();

    int32_t frameBase_ = 0;
    int32_t arrivalCounter_ = 0;
    size_t pushLimit_ = SIZE_MAX;
    GrowArray<QueuedEvent> heap_;
};

} // namespace norix
