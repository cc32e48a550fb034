// LV2 activation: a host writes its control values into the ports (its saved state, a preset)
// before it calls activate, so the reset must already see them.
#include "formats/lv2/lv2_client.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/lv2_test_host.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace norix;

namespace {

// Records the parameters' values as the reset sees them.
class ResetWatchingClient : public lv2test::Lv2TestClient {
public:
    struct Seen {
        int32_t mode;
        double level;
    };
    std::vector<Seen> seenAtReset;

protected:
    void resetProcessing(double sampleRate, int32_t maxFrames, int32_t numInputs, int32_t numOutputs) override
    {
        seenAtReset.push_back({intParameterValue(1), floatParameterValue(3)});
        Lv2TestClient::resetProcessing(sampleRate, maxFrames, numInputs, numOutputs);
    }
};

constexpr uint32_t parameterCount = 7; // the test client's: ports 0..6 are controls, then audio

} // namespace

TEST(LV2Activation, TheResetSeesThePortValuesWrittenBeforeActivate)
{
    lv2test::HostFeatures host;
    LV2Client adapter(1, makeClient<ResetWatchingClient>());
    ASSERT_TRUE(adapter.setupInstance(48000.0, host.list()));
    auto& client = static_cast<ResetWatchingClient&>(adapter.client());
    std::vector<float> controls(parameterCount);
    for (uint32_t i = 0; i < parameterCount; ++i) {
        controls[i] = static_cast<float>(client.parameter(static_cast<int32_t>(i)).currentNormalized());
        adapter.bindPort(i, &controls[i]);
    }
    std::vector<float> in(64, 0.25f), out(64, 0.0f);
    adapter.bindPort(parameterCount, in.data());
    adapter.bindPort(parameterCount + 2, out.data());

    controls[1] = 1.0f;  // "Mode" 5
    controls[3] = 0.75f; // "Level"
    controls[4] = NAN;   // a broken value never reaches a parameter
    adapter.markActivated();
    ASSERT_EQ(client.seenAtReset.size(), 1u);
    EXPECT_EQ(client.seenAtReset[0].mode, 5);
    EXPECT_EQ(client.seenAtReset[0].level, 0.75);
    EXPECT_EQ(client.floatParameterValue(4), 0.25);

    // A value written while active reaches the parameter in the next run, and a later activation
    // prepares for it too.
    controls[3] = 0.5f;
    adapter.renderCycle(64);
    EXPECT_EQ(client.floatParameterValue(3), 0.5);
    controls[3] = 1.0f;
    adapter.markActivated();
    ASSERT_EQ(client.seenAtReset.size(), 2u);
    EXPECT_EQ(client.seenAtReset[1].level, 1.0);
}

TEST(LV2Activation, AHostThatRunsWithoutActivatingGetsItsPortValuesInTheReset)
{
    lv2test::HostFeatures host;
    LV2Client adapter(1, makeClient<ResetWatchingClient>());
    ASSERT_TRUE(adapter.setupInstance(48000.0, host.list()));
    auto& client = static_cast<ResetWatchingClient&>(adapter.client());
    float mode = 0.0f; // "Mode" 0
    adapter.bindPort(1, &mode);
    std::vector<float> in(64, 0.25f), out(64, 0.0f);
    adapter.bindPort(parameterCount, in.data());
    adapter.bindPort(parameterCount + 2, out.data());
    adapter.renderCycle(64);
    ASSERT_EQ(client.seenAtReset.size(), 1u);
    EXPECT_EQ(client.seenAtReset[0].mode, 0);
}
