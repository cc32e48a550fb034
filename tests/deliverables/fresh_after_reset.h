#pragma once
// Shared by the reset tests of the built libraries: an instance that a host switches off and on
// again (the plug-in switched off and on, a transport restart, a new session rate) must sound,
// sample for sample, as a fresh instance activated at the new rate, whatever it played before:
// the wet fade-in, the dynamics, the smoothers and the analysis all start over.
#include "tests/deliverables/host_order.h"

#include <gtest/gtest.h>

#include <memory>

namespace freshreset {

struct RateChange {
    const char* name;
    double before, after;
};
// 88.2 and 96 kHz give the analysis the same bins: nothing worked out for the bins at the old
// rate may be taken for the new one.
inline constexpr RateChange sameRate{"at the same rate", recall::rate, recall::rate};
inline constexpr RateChange sameBins{"from 88.2 to 96 kHz", 88200.0, 96000.0};
inline constexpr RateChange rateChanges[] = {sameRate, sameBins};

// One instance of a format as its test drives it.
class Instance {
public:
    virtual ~Instance() = default;
    // Switches the instance off, gives it the rate, switches it on again.
    virtual void restart(double rate) = 0;
    // One host block.
    virtual void process(hostorder::Block& block, int32_t frames) = 0;
};

inline hostorder::Heard play(Instance& instance, double seconds, double rate)
{
    return hostorder::play(
        smoke::maxBlock, seconds, [&](hostorder::Block& block, int32_t frames, int) { instance.process(block, frames); },
        rate);
}

// start(rate): a new instance, activated at rate (a std::unique_ptr<Instance>). The instance that
// was restarted plays the noise first at twice its level, so that anything of it that survives
// the reset shows.
template <typename Start>
void expectResetSoundsFresh(const RateChange& change, Start&& start)
{
    SCOPED_TRACE(change.name);
    constexpr double seconds = 0.6; // the fade-in takes a third of a second
    std::unique_ptr<Instance> fresh = start(change.after);
    ASSERT_TRUE(fresh);
    const hostorder::Heard expected = play(*fresh, seconds, change.after);
    fresh.reset();

    std::unique_ptr<Instance> restarted = start(change.before);
    ASSERT_TRUE(restarted);
    hostorder::play(smoke::maxBlock, hostorder::priorSeconds,
                    hostorder::atGain(2.0f, [&](hostorder::Block& block, int32_t frames, int) { restarted->process(block, frames); }),
                    change.before);
    restarted->restart(change.after);
    EXPECT_EQ(recall::difference(play(*restarted, seconds, change.after), expected), "");
}

} // namespace freshreset
