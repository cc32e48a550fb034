// Settings that reach the plug-in between its reset and its first block (a host restoring its
// state or a preset right after activation) must sound exactly as if the reset had been given
// them: the analysis is built at once, with no settle time and no second fade-in. Changes during
// playback still wait for the settle time.
#include "engine/parameter_list.h"
#include "engine/spectral_engine.h"
#include "engine/zarn_client.h"
#include "tests/engine/kernel_build_param.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/steady_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace zarn;

namespace {

constexpr double rate = 48000.0;
constexpr int32_t block = 512;

struct Recall {
    const char* name;
    std::function<void(norix::Client&)> apply;
};

double logNormalized(double value, double lo, double hi)
{
    return std::log(value / lo) / std::log(hi / lo);
}

// The first sample where two renders part, or -1 when they are identical.
int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return int64_t(std::min(a.size(), b.size()));
    const auto at = std::mismatch(a.begin(), a.end(), b.begin());
    return at.first == a.end() ? -1 : at.first - a.begin();
}

void selectFactoryPreset(norix::Client& client, std::string_view name)
{
    norix::PresetBank& bank = client.presetBank();
    for (int32_t i = 0; i < bank.presetCount(); ++i)
        if (bank.preset(i).name() == name) {
            ASSERT_TRUE(bank.selectPreset(i)) << name;
            return;
        }
    FAIL() << "no factory preset " << name;
}

const Recall recalls[] = {
    {"Selectivity 5", [](norix::Client& c) { c.applyHostParameterValue(param::Selectivity, 1.0f); }},
    {"Master Smooth", [](norix::Client& c) { selectFactoryPreset(c, "Master Smooth"); }},
    {"Vintage 1 to 2.5 kHz",
     [](norix::Client& c) {
         c.applyHostParameterValue(param::Vintage, 1.0f);
         c.applyHostParameterValue(param::RateMin, float(logNormalized(1000.0, 5.0, 1000.0)));
         c.applyHostParameterValue(param::RateMax, float(logNormalized(2500.0, 2500.0, 24000.0)));
     }},
};

// Stereo steady noise (the same from the start at every call) through a client in host blocks;
// both channels' output, interleaved by block.
class Session {
public:
    explicit Session(KernelBuild build) : client_(norix::makeClient<ZarnClient>()) { client_->useKernelBuild(build); }
    norix::Client& client() { return *client_; }
    void activate(double at = rate)
    {
        rate_ = at;
        ASSERT_TRUE(client_->resetFromHost(rate_, block, 2, 2));
    }
    std::vector<float> play(double seconds)
    {
        std::vector<float> inL(block), inR(block), outL(block), outR(block), heard;
        testkit::SteadyNoise left(1), right(2);
        const auto total = static_cast<int64_t>(seconds * rate_);
        for (int64_t at = 0; at < total; at += block) {
            const auto frames = static_cast<int32_t>(std::min<int64_t>(block, total - at));
            left.fill(inL.data(), size_t(frames));
            right.fill(inR.data(), size_t(frames));
            const float* inputs[2] = {inL.data(), inR.data()};
            float* outputs[2] = {outL.data(), outR.data()};
            client_->processFromHost(inputs, outputs, frames, norix::HostTimeInfo{}, false);
            heard.insert(heard.end(), outL.begin(), outL.begin() + frames);
            heard.insert(heard.end(), outR.begin(), outR.begin() + frames);
        }
        return heard;
    }

private:
    std::unique_ptr<ZarnClient> client_;
    double rate_ = rate;
};

} // namespace

class RecallAfterResetByBuild : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_KERNEL_BUILD(RecallAfterResetByBuild);

TEST_P(RecallAfterResetByBuild, SettingsAfterActivationSoundAsIfHeldAtActivation)
{
    for (const Recall& recall : recalls) {
        SCOPED_TRACE(recall.name);
        Session held(GetParam()), after(GetParam()), again(GetParam());
        recall.apply(held.client());
        held.activate();
        const std::vector<float> expected = held.play(1.2);

        after.activate();
        recall.apply(after.client());
        EXPECT_EQ(firstDifference(after.play(1.2), expected), -1) << "set right after activation";

        // A host that stops and starts again (deactivate, activate) and then restores its state.
        again.activate();
        again.play(0.5);
        again.activate();
        recall.apply(again.client());
        EXPECT_EQ(firstDifference(again.play(1.2), expected), -1) << "set right after a second activation";
    }
}

// A host that switches the plug-in off and on (a transport restart, a new session rate) must hear
// exactly what a fresh instance gives at that rate, whatever was played before: the fade-in, the
// dynamics and every smoother start over. 88.2 and 96 kHz give the same bins, so nothing worked
// out for the bins may be kept across the rates.
TEST_P(RecallAfterResetByBuild, EveryFactoryPresetSoundsAfterAResetAsAFreshInstance)
{
    const std::pair<double, double> rateChanges[] = {{rate, rate}, {88200.0, 96000.0}};
    Session probe(GetParam());
    const int32_t presets = probe.client().presetBank().presetCount();
    for (int32_t preset = 0; preset < presets; ++preset) {
        const std::string name(probe.client().presetBank().preset(preset).name());
        if (name.starts_with("Init"))
            continue;
        for (const auto& [before, after] : rateChanges) {
            SCOPED_TRACE(name + " at " + std::to_string(before) + " then " + std::to_string(after) + " Hz");
            Session fresh(GetParam()), reset(GetParam());
            selectFactoryPreset(fresh.client(), name);
            fresh.activate(after);
            const std::vector<float> expected = fresh.play(0.6);
            selectFactoryPreset(reset.client(), name);
            reset.activate(before);
            reset.play(0.5);
            reset.activate(after);
            EXPECT_EQ(firstDifference(reset.play(0.6), expected), -1);
        }
    }
}

// A host ramp of many small steps must not rebuild the analysis once per step: during playback
// a new selectivity or range still waits until it has held for the settle time.
TEST(RecallAfterReset, ChangesDuringPlaybackStillWaitForTheSettleTime)
{
    SpectralEngine engine;
    EngineParameters p;
    engine.reset(rate, block, 1, p);
    std::vector<float> in(block), out(block);
    testkit::SteadyNoise noise;
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    auto play = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            noise.fill(in.data(), in.size());
            engine.render(inputs, 1, outputs, 1, block, p, nullptr);
        }
    };
    play(1);
    const int before = engine.compander().selIndex();
    p.selectivity = 5;
    const int settleBlocks = int(SpectralCompander::structureSettleSeconds * rate) / block;
    play(settleBlocks - 1);
    EXPECT_EQ(engine.compander().selIndex(), before) << "still within the settle time";
    play(3);
    EXPECT_EQ(engine.compander().selIndex(), 0);

    // A zero-length call between reset and the first block processes nothing: the first real
    // block still takes its settings at once, and builds them without allocating.
    p.selectivity = 3;
    engine.reset(rate, block, 1, p);
    p.selectivity = 5;
    engine.render(inputs, 1, outputs, 1, 0, p, nullptr);
    {
        testkit::AllocationTrap trap;
        play(1);
    }
    EXPECT_EQ(engine.compander().selIndex(), 0);
}
