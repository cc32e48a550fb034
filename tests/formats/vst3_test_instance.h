#pragma once
// The VST 3 adapter in-process around the recording test client, and the process calls the client
// tests share.
#include "formats/vst3/vst3_client.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/vst3_test_host.h"

#include <gtest/gtest.h>

namespace vst3test {

struct Instance {
    lv2test::Lv2TestClient* client;
    Plugin plugin;
};

inline Instance makeInstance()
{
    lv2test::RecordingGraphics::windowsCanOpen = true; // other suites may leave it false
    auto client = norix::makeClient<lv2test::Lv2TestClient>();
    auto* raw = client.get();
    return {raw, Plugin(norix::createVST3Client(std::move(client))->processorFace())};
}

// One stereo block of 64 frames with the input parameter changes `in` (if any), its output
// parameter changes collected in `out`.
inline void processReportingInto(Plugin& plugin, ParameterChanges& out, ParameterChanges* in = nullptr)
{
    AudioBlock block(2, 2, 64);
    if (in)
        block.data.inputParameterChanges = &in->face;
    block.data.outputParameterChanges = &out.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
}

// Every client parameter of the output changes holds the value the controller reads.
inline void expectEveryValueReported(Plugin& plugin, const ParameterChanges& out, int32_t parameterCount)
{
    EXPECT_DOUBLE_EQ(out.last(999), plugin.value(999));
    for (int32_t i = 0; i < parameterCount; ++i)
        EXPECT_DOUBLE_EQ(out.last(static_cast<ParamID>(i)), plugin.value(static_cast<ParamID>(i))) << i;
}

} // namespace vst3test
