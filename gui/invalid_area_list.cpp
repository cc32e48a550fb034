/*
 * Keeps one layer's repaint rectangles disjoint. addArea posts from foreign threads and merges
 * under the lock on the window thread. drainInto first folds the posted rectangles in, then hands
 * everything out and resets. The window thread is whichever thread drained last, compared by a
 * relaxed load, so a change of thread takes effect from the next drain. A merge that runs out of
 * memory widens overflow_ instead.
 */
#include "gui/invalid_area_list.h"

#include "core/errors.h"
#include "platform/thread.h"

namespace norix {

InvalidAreaList::InvalidAreaList() : windowThread_(platform::currentThreadNumber())
{
    mutex_.ensureCreated();
}

void InvalidAreaList::addArea(const IntRect& r) noexcept
{
    if (r.empty())
        return;
    if (platform::currentThreadNumber() != windowThread_.load(std::memory_order_relaxed)) {
        posted_.post(r);
        return;
    }
    LazyMutexLock lock(mutex_);
    addLockedKeepingOverflow(r);
}

void InvalidAreaList::addLockedKeepingOverflow(const IntRect& r) noexcept
{
    try {
        addLocked(r);
    } catch (const OutOfMemoryError&) {
        // Whatever the walk already removed lies inside r, so keeping r keeps the union.
        overflow_ = boundingRect(overflow_, r);
    }
}

void InvalidAreaList::addLocked(const IntRect& r)
{
    for (size_t i = 0; i < rects_.size();) {
        const IntRect existing = rects_[i];
        if (rectInside(r, existing))
            return;
        if (rectInside(existing, r)) {
            removeRectAt(rects_, i);
            // The last rectangle now sits at i, so i stays put to examine it next.
            continue;
        }
        const IntRect common = intersectRects(existing, r);
        if (common.empty()) {
            ++i;
            continue;
        }
        reserveSpare(rects_, 3); // one out, up to four in: fail before anything changes
        removeRectAt(rects_, i);
        appendPiecesOutside(rects_, existing, common);
    }
    rects_.push(r);
}

void InvalidAreaList::drainInto(RectList& out)
{
    windowThread_.store(platform::currentThreadNumber(), std::memory_order_relaxed);
    LazyMutexLock lock(mutex_);
    posted_.take([this](const IntRect& r) { addLockedKeepingOverflow(r); });
    // With every slot reserved, the pushes below cannot fail, so the clears run only once out
    // holds everything.
    reserveSpare(out, rects_.size() + 1);
    for (const IntRect& r : rects_)
        out.push(r);
    if (!overflow_.empty())
        out.push(overflow_);
    rects_.clear();
    overflow_ = {};
}

} // namespace norix
