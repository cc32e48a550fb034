/*
 * Implements MidiEventQueue's heap operations over one GrowArray whose slot 0 holds a sentinel.
 * Every path that empties the queue goes through resetHeap, which puts the sentinel back, so
 * size() and the 1-based indexing stay valid.
 */
#include "client/midi_queue.h"

#include <cstdlib>
#include <utility>

namespace norix {

MidiEventQueue::MidiEventQueue()
{
    resetHeap();
}

void MidiEventQueue::resetHeap()
{
    heap_.clear();
    heap_.push(QueuedEvent{}); // the sentinel
}

void MidiEventQueue::reset()
{
    frameBase_ = 0;
    arrivalCounter_ = 0;
    resetHeap();
}

void MidiEventQueue::clear()
{
    resetHeap();
}

void MidiEventQueue::reserve(size_t events)
{
    // The first resize makes room for the events plus the sentinel. The second restores the
    // current element count, so no event is added or lost.
    size_t count = heap_.size();
    if (heap_.capacity() < events + 1) {
        heap_.resize(events + 1); // grows to twice that, which is fine
        heap_.resize(count);
    }
}

void MidiEventQueue::push(const MidiEvent& event)
{
    insert(event);
}

void MidiEventQueue::limitTo(size_t events)
{
    reserve(events);
    pushLimit_ = events;
}

bool MidiEventQueue::tryPushWithinCapacity(const MidiEvent& event)
{
    if (size() >= capacity())
        return false;
    insert(event);
    return true;
}

void MidiEventQueue::insert(const MidiEvent& event)
{
    QueuedEvent queued{event, arrivalCounter_};
    // The unsigned add wraps instead of overflowing a signed int. Example: offset 32 with frame
    // base 1000 is stored as 1032.
    queued.event.offset = static_cast<int32_t>(static_cast<uint32_t>(event.offset) + static_cast<uint32_t>(frameBase_));
    // After INT32_MAX the stamp wraps to INT32_MIN, and comesFirst still orders the new stamp
    // after the old one.
    arrivalCounter_ = static_cast<int32_t>(static_cast<uint32_t>(arrivalCounter_) + 1u);
    heap_.push(queued);
    siftUp(heap_.size() - 1);
}

void MidiEventQueue::removeEarliest()
{
    // With one event, last is 1: the element copies onto itself, the resize leaves only the
    // sentinel, and siftDown finds no children.
    size_t last = heap_.size() - 1;
    heap_[1] = heap_[last];
    heap_.resize(last);
    siftDown(1);
}

bool MidiEventQueue::comesFirst(const QueuedEvent& a, const QueuedEvent& b)
{
    if (a.event.offset != b.event.offset)
        return a.event.offset < b.event.offset;
    // Stamps are unique between resets unless 2^32 events were pushed: a broken invariant.
    if (a.arrival == b.arrival)
        std::abort();
    // Example: a.arrival INT32_MAX and b.arrival INT32_MIN give a difference of 0xFFFFFFFF, which
    // is -1 as signed, so a (the older event) comes first.
    return static_cast<int32_t>(static_cast<uint32_t>(a.arrival) - static_cast<uint32_t>(b.arrival)) < 0;
}

void MidiEventQueue::siftUp(size_t i)
{
    // Stops at index 1, so the sentinel in slot 0 is never compared or moved.
    while (i > 1) {
        size_t parent = i / 2;
        if (comesFirst(heap_[parent], heap_[i]))
            return;
        std::swap(heap_[i], heap_[parent]);
        i = parent;
    }
}

void MidiEventQueue::siftDown(size_t i)
{
    size_t last = heap_.size() - 1;
    for (;;) {
        size_t smallest = i;
        if (2 * i <= last && comesFirst(heap_[2 * i], heap_[smallest]))
            smallest = 2 * i;
        if (2 * i + 1 <= last && comesFirst(heap_[2 * i + 1], heap_[smallest]))
            smallest = 2 * i + 1;
        if (smallest == i)
            return;
        std::swap(heap_[i], heap_[smallest]);
        i = smallest;
    }
}

} // namespace norix
