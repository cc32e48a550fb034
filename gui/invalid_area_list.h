#pragma once
// InvalidAreaList: the rectangles of one draw layer that must be repainted, in user-area
// coordinates. Any thread adds; the window thread drains once per timer tick.
//
// The window thread (the one that last drained, or before any drain the one that made the list)
// adds under the list's lock, as below. Any other thread (a parameter listener on the audio thread
// during automation or a preset switch) neither locks nor allocates: it posts R to a lock-free
// queue (gui/posted_areas.h), which the next drain adds first, in order, as below.
//
// addArea(R), under the list's lock:
//   1. An empty R adds nothing (and takes no lock).
//   2. Walk the list; for each rectangle E:
//      - R inside E: already covered, stop without adding;
//      - E inside R: E is removed (the last rectangle moves into its place);
//      - E and R overlap partly: E is replaced by its pieces outside R (top, left, right, bottom),
//        appended at the end, where the walk meets them again and passes over them.
//   3. R is appended whole.
//   Invariant: the rectangles never overlap and none is empty; the newest one is always whole.
//
// Out of memory while adding never escapes (callers are parameter listeners on host threads) and
// never loses an area: nothing that the failed growth would have changed is changed, and R is
// kept aside as part of an overflow bounding box that the next drain hands out with the list.
//
// Threads: addArea [any thread]; drainInto and the reads [UI thread]. The lock is never held
// while calling out, and no thread holds two lists' locks at once.
#include "core/lazy_mutex.h"
#include "gui/posted_areas.h"
#include "gui/rect_list.h"

#include <atomic>
#include <cstdint>

namespace norix {

class InvalidAreaList {
public:
    // Creates the lock up front, so adding never allocates a lock. Raises OutOfMemoryError.
    InvalidAreaList();
    InvalidAreaList(const InvalidAreaList&) = delete;
    InvalidAreaList& operator=(const InvalidAreaList&) = delete;

    // [any thread] Adds R as above (other threads than the window thread post it). Never throws.
    void addArea(const IntRect& r) noexcept;

    // [UI thread] Adds what other threads posted, then appends every rectangle to out and empties
    // the list; the calling thread becomes the window thread. After an allocation failure in
    // adding, out also receives the overflow box, which may overlap the others. Raises
    // OutOfMemoryError when out can't grow; the list then keeps everything it had.
    void drainInto(RectList& out);

private:
    void addLockedKeepingOverflow(const IntRect& r) noexcept;
    void addLocked(const IntRect& r);

    LazyMutex mutex_;
    RectList rects_;
    IntRect overflow_{}; // areas an allocation failure kept out of rects_; empty normally
    std::atomic<uint64_t> windowThread_;
    PostedAreas posted_;
};

} // namespace norix
