#pragma once
// AutomationSampler: the host's parameter automation of one process call, sampled once per
// processing chunk.
//
// 1. Each changed parameter's value before the block holds at frame -1 (so a point at offset 0
//    applies fully from the first chunk).
// 2. Between two points the value moves on the straight line through them; the value at frame f
//    comes from the first point (in queue order) whose offset lies beyond f and the readable point
//    before it. Two points at the same offset give the earlier one's value.
// 3. Past the last point its value holds: it is applied once more there, and then left alone, so
//    that a value set meanwhile by other means (the editor, a preset chosen on the UI side) stands.
// 4. A stepped parameter (a switch, a mode, the preset selector: the owner says which) does not
//    ramp, as a value between two of its steps means nothing: it holds the value before until a
//    point, and the point's from there. It is applied only at frames that reach one of its
//    points, and nextStepAfter tells the owner where the next change lies, so that a chunk can end
//    there.
// 5. A queue the block's owner leaves out (decided once, before the first frame) is not applied.
// 6. The owner may apply the queues again at the frame just applied (after a preset switch there):
//    those with a point at or after a given offset, each with its value at that frame.
// Values are computed in double precision straight from the host's queues, so nothing is stored
// per point and sampling allocates nothing.
//
// Threads: audio thread only; reserve runs at construction.
#include "formats/vst3/abi/vst3_audio.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace norix {

class AutomationSampler {
public:
    // [construction] Room for the values before the block of this many changed parameters; a block
    // that changes more starts the extra ones from their first point, and applies them all.
    // isStepped(id) tells a stepped parameter (rule 4); it must neither allocate nor lock.
    void reserve(size_t queues, std::function<bool(vst3::ParamID)> isStepped)
    {
        startValues_.assign(queues, 0.0);
        lastOffsets_.assign(queues, 0);
        isStepped_ = std::move(isStepped);
    }

    // [audio thread] Takes one block's changes (may be null). readCurrent(id) gives a parameter's
    // value before the block; applies(queue) whether the queue is applied at all.
    template <typename ReadCurrent, typename Applies>
    void begin(vst3::IParameterChanges* changes, ReadCurrent&& readCurrent, Applies&& applies)
    {
        changes_ = changes;
        queueCount_ = changes ? changes->vtbl->getParameterCount(changes) : 0;
        for (int32_t k = 0; k < queueCount_ && static_cast<size_t>(k) < startValues_.size(); ++k) {
            vst3::IParamValueQueue* queue = changes->vtbl->getParameterData(changes, k);
            startValues_[static_cast<size_t>(k)] = queue ? readCurrent(queue->vtbl->getParameterId(queue)) : 0.0;
            lastOffsets_[static_cast<size_t>(k)] = queue && applies(queue) ? lastOffset(queue) : leftOut;
        }
        appliedUntil_ = -1;
    }

    // [audio thread] apply(id, value) for every changed parameter, with its value at frame (frames
    // rising through the block).
    template <typename Apply>
    void applyAt(int32_t frame, Apply&& apply)
    {
        // A queue whose last value was applied at an earlier frame holds it.
        applyQueuesEndingFrom(appliedUntil_ + 1, frame, apply, appliedUntil_);
        appliedUntil_ = frame;
    }

    // [audio thread] After applyAt(frame): apply(id, value) again for every applied queue whose last
    // point lies at or after offset from, with its value at frame (rule 6).
    template <typename Apply>
    void applyAgainAt(int32_t frame, int32_t from, Apply&& apply)
    {
        applyQueuesEndingFrom(std::max(from, 0), frame, apply, std::numeric_limits<int32_t>::min());
    }
    // The frame of the latest applyAt in this block (-1 before the first).
    int32_t appliedUntil() const { return appliedUntil_; }
    // [audio thread] The first offset beyond frame where an applied stepped parameter changes value;
    // the highest int32_t when none does.
    int32_t nextStepAfter(int32_t frame) const;

    // The offset of the first point of queue (may be null) beyond frame; its last point's when
    // none lies beyond; the lowest int32_t when it has none.
    static int32_t firstOffsetAfter(vst3::IParamValueQueue* queue, int32_t frame);
    // The value of one queue at frame, starting from startValue (rules above).
    static double valueAt(vst3::IParamValueQueue* queue, double startValue, int32_t frame, bool stepped);

private:
    // apply(id, value at frame) for every applied queue whose last point lies at or after offset
    // lastFrom (those left out have none).
    // A stepped queue is applied only where a point of it lies in (reachedAfter, frame].
    template <typename Apply>
    void applyQueuesEndingFrom(int32_t lastFrom, int32_t frame, Apply& apply, int32_t reachedAfter)
    {
        for (int32_t k = 0; k < queueCount_; ++k) {
            vst3::IParamValueQueue* queue = changes_->vtbl->getParameterData(changes_, k);
            if (!queue || lastOffsetOf(k, queue) < lastFrom)
                continue;
            const bool stepped = isStepped(queue);
            if (stepped && !hasPointIn(queue, reachedAfter, frame))
                continue;
            const double value = valueAt(queue, startValueOf(k, queue), frame, stepped);
            apply(queue->vtbl->getParameterId(queue), value);
        }
    }

    bool known(int32_t k) const { return static_cast<size_t>(k) < startValues_.size(); }
    int32_t lastOffsetOf(int32_t k, vst3::IParamValueQueue* queue) const
    {
        return known(k) ? lastOffsets_[static_cast<size_t>(k)] : lastOffset(queue);
    }
    double startValueOf(int32_t k, vst3::IParamValueQueue* queue) const
    {
        return known(k) ? startValues_[static_cast<size_t>(k)] : firstValue(queue);
    }
    bool isStepped(vst3::IParamValueQueue* queue) const
    {
        return isStepped_ && isStepped_(queue->vtbl->getParameterId(queue));
    }

    static double firstValue(vst3::IParamValueQueue* queue);
    // True when a readable point of queue lies in (after, upTo].
    static bool hasPointIn(vst3::IParamValueQueue* queue, int32_t after, int32_t upTo);
    static int32_t lastOffset(vst3::IParamValueQueue* queue);

    // A queue left out is applied at no frame.
    static constexpr int32_t leftOut = std::numeric_limits<int32_t>::min();

    vst3::IParameterChanges* changes_ = nullptr;
    int32_t queueCount_ = 0;
    std::vector<double> startValues_;
    std::vector<int32_t> lastOffsets_; // of each queue, taken at begin (leftOut: not applied)
    std::function<bool(vst3::ParamID)> isStepped_;
    int32_t appliedUntil_ = -1;        // the frame of the latest applyAt in this block
};

} // namespace norix
