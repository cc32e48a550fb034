// The VST2 adapter with the plug-in's own client: once processing is switched on, the audio
// thread allocates nothing, in every process variant, with time information and events.
#include "engine/zarn_client.h"
#include "formats/vst2/vst2_entry.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace norix;

namespace {

std::unique_ptr<Client> makeZarnClient()
{
    return makeClient<zarn::ZarnClient>();
}

} // namespace

TEST(VST2Zarn, NoAllocationOnTheAudioThreadAfterActivation)
{
    vst2test::TestHost host;
    host.giveTime = true;
    host.time.sampleRate = 48000;
    host.time.tempo = 128;
    host.time.flags = vst2::kVstTempoValid | vst2::kVstTransportPlaying;
    vst2test::EffectHandle e(createVst2Effect(makeZarnClient, vst2test::TestHost::callback, false));
    ASSERT_NE(e.get(), nullptr);
    e.start(48000.0f, 256);

    std::vector<float> left(1024, 0.1f), right(1024, -0.1f);
    std::vector<double> dleft(1024, 0.1), dright(1024, -0.1);
    std::array<float*, 2> io{left.data(), right.data()};
    std::array<double*, 2> dio{dleft.data(), dright.data()};
    vst2test::EventList events(16);
    {
        testkit::AllocationTrap trap;
        for (int block = 0; block < 20; ++block) {
            host.time.samplePos = block * 256.0;
            e.call(vst2::effProcessEvents, 0, 0, events.list());
            e->processReplacing(e.get(), io.data(), io.data(), 256);
            e->processDoubleReplacing(e.get(), dio.data(), dio.data(), 256);
            e->process(e.get(), io.data(), io.data(), 256);
            e->setParameter(e.get(), block % 132, 0.5f);
        }
        // A block four times the announced size is processed in slices, still without allocating.
        e->processReplacing(e.get(), io.data(), io.data(), 1024);
    }
    for (float s : left)
        ASSERT_TRUE(std::isfinite(s));
}
