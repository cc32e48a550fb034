#include "formats/vst3/automation_sampler.h"

namespace norix {

double AutomationSampler::valueAt(vst3::IParamValueQueue* queue, double startValue, int32_t frame)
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
            if (offset == previousOffset)
                return previousValue;
            const double slope = (value - previousValue) / (offset - previousOffset);
            return previousValue + (frame - previousOffset) * slope;
        }
        previousValue = value;
        previousOffset = offset;
    }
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
