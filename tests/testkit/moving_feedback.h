#pragma once
// A feedback record as the engine sends it while music plays: 48 bins whose levels move from one
// step to the next. Shared by the editor tests and the editor benchmark.
#include "engine/feedback_record.h"

#include <cmath>
#include <cstddef>

namespace testkit {

inline zarn::FeedbackRecord movingFeedbackRecord(int step)
{
    zarn::FeedbackRecord r;
    r.sampleRate = 48000.0f;
    r.binCount = 48;
    r.minHz = 5.0f;
    r.maxHz = 24000.0f;
    for (int j = 0; j < r.binCount; ++j) {
        const float level = 0.02f + 0.3f * float(0.5 + 0.5 * std::sin(0.37 * step + 0.5 * j));
        r.binHz[size_t(j)] = 20.0f * std::pow(2.0f, float(j) / 5.0f);
        r.sidechainSpectrum[size_t(j)] = level;
        r.outputSpectrum[size_t(j)] = level * 0.7f;
        r.compLevel[size_t(j)] = level;
        r.compGain[size_t(j)] = 1.0f / (1.0f + 4.0f * level);
        r.compGainCurve[size_t(j)] = r.compGain[size_t(j)];
    }
    return r;
}

} // namespace testkit
