/*
 * Static helpers read the host's queues through their function tables on every call and store
 * nothing: valueAt gives a queue's value at a frame, lastOffset and firstValue feed begin and the
 * start values, and hasPointIn and firstOffsetAfter test where points lie. nextStepAfter alone
 * reads the sampler's state, the changes and start values taken at begin. Unreadable points are
 * skipped throughout, as if absent.
 */
#include "formats/vst3/automation_sampler.h"

namespace norix {

double AutomationSampler::valueAt(vst3::IParamValueQueue* queue, double startValue, int32_t frame, bool stepped)
{
    double previousValue = startValue;
    double previousOffset = -1.0;
    const int32_t points = queue->vtbl->getPointCount(queue);
    for (int32_t i = 0; i < points; ++i) {
        int32_t offset = 0;
        double value = 0.0;
        if (queue->vtbl->getPoint(queue, i, &offset, &value) != vst3::kResultOk)
            continue;
        if (offset > frame) {
            if (stepped || offset == previousOffset)
                return previousValue;
            // Worked: start 0.2 and one point (10, 0.6) at frame 5 give slope 0.4 / 11 and 0.2 + 6
            // * 0.4 / 11, about 0.418; the equality check above keeps this from dividing by zero.
            const double slope = (value - previousValue) / (offset - previousOffset);
            return previousValue + (frame - previousOffset) * slope;
        }
        previousValue = value;
        previousOffset = offset;
    }
    // No point lies beyond frame: the last readable value holds, or startValue when none is
    // readable.
    return previousValue;
}

double AutomationSampler::firstValue(vst3::IParamValueQueue* queue)
{
    int32_t offset = 0;
    double value = 0.0;
    const int32_t points = queue->vtbl->getPointCount(queue);
    for (int32_t i = 0; i < points; ++i) {
        if (queue->vtbl->getPoint(queue, i, &offset, &value) == vst3::kResultOk)
            return value;
    }
    return 0.0;
}

int32_t AutomationSampler::firstOffsetAfter(vst3::IParamValueQueue* queue, int32_t frame)
{
    // Each readable point overwrites found, so the loop ends on the first one beyond frame, else
    // on the last readable one; a null queue has no points and keeps the lowest int32_t.
    int32_t found = std::numeric_limits<int32_t>::min();
    const int32_t points = queue ? queue->vtbl->getPointCount(queue) : 0;
    for (int32_t i = 0; i < points; ++i) {
        int32_t offset = 0;
        double value = 0.0;
        if (queue->vtbl->getPoint(queue, i, &offset, &value) != vst3::kResultOk)
            continue;
        found = offset;
        if (offset > frame)
            break;
    }
    return found;
}

bool AutomationSampler::hasPointIn(vst3::IParamValueQueue* queue, int32_t after, int32_t upTo)
{
    const int32_t points = queue->vtbl->getPointCount(queue);
    for (int32_t i = 0; i < points; ++i) {
        int32_t offset = 0;
        double value = 0.0;
        if (queue->vtbl->getPoint(queue, i, &offset, &value) == vst3::kResultOk && offset > after && offset <= upTo)
            return true;
    }
    return false;
}

int32_t AutomationSampler::nextStepAfter(int32_t frame) const
{
    int32_t next = std::numeric_limits<int32_t>::max();
    for (int32_t k = 0; k < queueCount_; ++k) {
        vst3::IParamValueQueue* queue = changes_->vtbl->getParameterData(changes_, k);
        // A queue left out holds leftOut, the lowest int32_t, so it fails the offset test here.
        if (!queue || lastOffsetOf(k, queue) <= frame || !isStepped(queue))
            continue;
        // A point that repeats the value before it changes nothing, and ends no chunk.
        double before = startValueOf(k, queue);
        const int32_t points = queue->vtbl->getPointCount(queue);
        for (int32_t i = 0; i < points; ++i) {
            int32_t offset = 0;
            double value = 0.0;
            if (queue->vtbl->getPoint(queue, i, &offset, &value) != vst3::kResultOk)
                continue;
            // Worked: start 1 and points (0, 1), (8, 1), (20, 2) at frame 3: offset 8 repeats 1,
            // so 20 is this queue's next step.
            if (offset > frame && value != before) {
                next = std::min(next, offset);
                break;
            }
            before = value;
        }
    }
    return next;
}

int32_t AutomationSampler::lastOffset(vst3::IParamValueQueue* queue)
{
    int32_t offset = 0;
    double value = 0.0;
    for (int32_t i = queue->vtbl->getPointCount(queue) - 1; i >= 0; --i) {
        if (queue->vtbl->getPoint(queue, i, &offset, &value) == vst3::kResultOk)
            return offset;
    }
    return -1; // no readable point: its value before the block, which needs no applying
}

} // namespace norix
