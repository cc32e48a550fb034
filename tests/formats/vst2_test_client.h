#pragma once
// The client behind the VST2 adapter's tests: the model's TestClient that also receives MIDI, has
// texts longer than the host's buffers, halves channel 0 and records what each block saw.
#include "tests/client/test_client.h"

#include <string>
#include <vector>

namespace vst2test {

using namespace norix;

struct BlockSeen {
    HostTimeInfo time;
    size_t incomingMidi;
    float firstInput;
};

class Vst2TestClient : public testclient::TestClient {
public:
    static constexpr const char* longVendor =
        "A vendor whose name runs on far beyond the sixty-four bytes a host gives it";
    static constexpr const char* longName = "A plug-in named longer than thirty-two bytes";

    int32_t latencyFrames(double sampleRate) const override
    {
        return static_cast<int32_t>(static_cast<float>(sampleRate) * 0.054f + 0.5f);
    }
    bool acceptsSampleRate(double sampleRate) const override { return sampleRate >= 8000.0; }
    std::vector<BlockSeen> blocks;

protected:
    void describePlugin(PluginDescription& description) override
    {
        TestClient::describePlugin(description);
        description.vendorName = longVendor;
        description.pluginName = longName;
        description.receivesMidi = true;
    }
    std::vector<std::unique_ptr<Parameter>> createParameterList() override
    {
        auto list = TestClient::createParameterList();
        // Name and unit longer than the host's buffers for them.
        list.push_back(std::make_unique<LinearFloatParameter>("Detector frequency response", "Hz-scale",
                                                              static_cast<int32_t>(list.size()), 0.5, 0.0, 1.0));
        return list;
    }
    void renderBlock(const float* const* inputs, float* const* outputs, int32_t frames,
                     const HostTimeInfo& timeInfo) override
    {
        blocks.push_back({timeInfo, incomingMidi().size(), inputs && frames > 0 ? inputs[0][0] : 0.0f});
        for (int32_t k = 0; k < frames; ++k)
            outputs[0][k] = inputs[0][k] * 0.5f;
        TestClient::renderBlock(inputs, outputs, frames, timeInfo);
    }
};

inline std::unique_ptr<Client> makeVst2TestClient()
{
    return makeClient<Vst2TestClient>();
}

} // namespace vst2test
