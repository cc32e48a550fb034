/*
 * Exercises LV2Client, the adapter between an LV2 host's calls and a Client, using a test client
 * that records every reset and render. Instance builds an adapter for one configuration and runs
 * setupInstance with the host's features. Tests then bind ports, may call markActivated, which
 * resets the client, and call renderCycle, which reads controls and event atoms, hands audio to
 * the client in slices of at most the prepared frame count and writes the latency port. Ports run
 * parameters first, then inputs, outputs, the latency port and the event input, so the mono event
 * input is parameterCount + 3 and the stereo one is parameterCount + 5.
 */
#include "core/fp_control.h"
#include "formats/lv2/lv2_client.h"
#include "formats/lv2/lv2_descriptors.h"
#include "formats/lv2/lv2_own_urid_map.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/testkit/allocation_trap.h"

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace norix;
using lv2test::makeTestClient;
using TestClient = lv2test::Lv2TestClient;

namespace {

// TestClient: 7 parameters, configurations 1/1 and 2/2, chunks of at most 512 frames.
constexpr uint32_t parameterCount = 7;

// Holds one adapter set up as instantiate would set it up; ok keeps setupInstance's result, and
// each test asserts it before using ports.
struct Instance {
    explicit Instance(int32_t configuration, lv2test::HostFeatures& host, double rate = 48000,
                      std::unique_ptr<Client> client = makeTestClient())
        : adapter(configuration, std::move(client))
    {
        ok = adapter.setupInstance(rate, host.list());
    }
    // The downcast relies on the factory having built an Lv2TestClient.
    TestClient& client() { return static_cast<TestClient&>(adapter.client()); }

    LV2Client adapter;
    bool ok = false;
};

} // namespace

TEST(LV2Descriptors, OneDescriptorPerConfigurationAndOneUi)
{
    // One descriptor per configuration index and one UI entry; any index past them, including one
    // with only the top bit set, gives null.
    const LV2DescriptorTable table(makeTestClient);
    ASSERT_NE(table.plugin(0), nullptr);
    ASSERT_NE(table.plugin(1), nullptr);
    EXPECT_STREQ(table.plugin(0)->URI, "54737431#mono");
    EXPECT_STREQ(table.plugin(1)->URI, "54737431#stereo");
    EXPECT_EQ(table.plugin(2), nullptr);
    EXPECT_EQ(table.plugin(0x80000000u), nullptr);
    ASSERT_NE(table.ui(0), nullptr);
    EXPECT_STREQ(table.ui(0)->URI, "54737431#ui");
    EXPECT_EQ(table.ui(1), nullptr);
    // The mono descriptor offers no extension data.
    EXPECT_EQ(table.plugin(0)->extension_data, nullptr);
}

TEST(LV2Descriptors, InstantiateFailsCleanlyWithoutASaneRate)
{
    const LV2DescriptorTable table(makeTestClient);
    const LV2_Descriptor* stereo = table.plugin(1);
    lv2test::HostFeatures host;
    // Zero, negative, NaN and infinite rates are each refused, both with a feature list and with
    // none.
    for (double rate : {0.0, -44100.0, double(NAN), double(INFINITY)}) {
        EXPECT_EQ(stereo->instantiate(stereo, rate, "", host.list()), nullptr) << rate;
        EXPECT_EQ(stereo->instantiate(stereo, rate, "", nullptr), nullptr) << rate;
    }

    LV2_Handle handle = stereo->instantiate(stereo, 48000, "", host.list());
    ASSERT_NE(handle, nullptr);
    // The handle is the LV2Client itself, so its configuration can be read from it directly: index
    // 1 has two inputs and two outputs.
    const IOConfiguration io = static_cast<LV2Client*>(handle)->ioConfiguration();
    EXPECT_EQ(io.numInputs, 2);
    EXPECT_EQ(io.numOutputs, 2);
    stereo->cleanup(handle);
}

TEST(LV2Descriptors, WithoutTheHostsUridMapAnInstanceRunsOnItsOwnAndIgnoresTheOptions)
{
    const LV2DescriptorTable table(makeTestClient);
    const LV2_Descriptor* stereo = table.plugin(1);
    // 2048 would be the maximum block length, but the option is keyed by the host's URIDs, which
    // mean nothing without the host's map.
    lv2test::HostFeatures host(2048); // options keyed by the host's numbers, useless without its map
    LV2_Feature brokenMap{LV2_URID__map, nullptr};
    const LV2_Feature* const emptyList[] = {nullptr};
    const LV2_Feature* const brokenMapList[] = {&brokenMap, nullptr};
    // Four ways of having no usable map: no list, an empty list, a list without the map, and a map
    // feature with null data; each still instantiates and keeps defaultMaxFrames.
    for (const LV2_Feature* const* features : {static_cast<const LV2_Feature* const*>(nullptr), emptyList,
                                               host.withoutMap(), brokenMapList}) {
        LV2_Handle handle = stereo->instantiate(stereo, 48000, "", features);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(static_cast<LV2Client*>(handle)->preparedFrames(), LV2Client::defaultMaxFrames);
        stereo->cleanup(handle);
    }
}

TEST(LV2OwnUridMap, OneNumberPerUriFromOneOn)
{
    Lv2OwnUridMap own;
    const LV2_URID_Map& map = own.feature();
    // Numbers are handed out from 1, in the order URIs are first asked for.
    const LV2_URID first = map.map(map.handle, LV2_ATOM__Sequence);
    const LV2_URID second = map.map(map.handle, LV2_MIDI__MidiEvent);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(map.map(map.handle, LV2_ATOM__Sequence), first);
    EXPECT_EQ(map.map(map.handle, std::string(LV2_MIDI__MidiEvent).c_str()), second) << "by text, not address";
    // A null URI maps to 0, the value LV2 reserves for no URID.
    EXPECT_EQ(map.map(map.handle, nullptr), 0u);
}

TEST(LV2Client, PortMapOfBothConfigurations)
{
    // Configuration 0 is mono and 1 is stereo, so the channel count is the configuration plus one.
    for (int32_t configuration : {0, 1}) {
        lv2test::HostFeatures host;
        Instance instance(configuration, host);
        ASSERT_TRUE(instance.ok);
        const uint32_t channels = configuration + 1;
        // Mono has 7 + 2 + 2 = 11 ports; stereo has 7 + 4 + 2 = 13.
        const uint32_t ports = parameterCount + 2 * channels + 2; // + latency and event input
        // One buffer more than there are ports; it goes to an index past the end to show such a
        // binding is ignored.
        std::vector<std::vector<float>> buffers(ports + 1, std::vector<float>(64, 0.0f));
        for (uint32_t i = 0; i < parameterCount; ++i)
            buffers[i][0] = static_cast<float>(instance.client().parameter(static_cast<int32_t>(i)).currentNormalized());
        for (uint32_t c = 0; c < channels; ++c)
            buffers[parameterCount + c].assign(64, 0.5f + static_cast<float>(c));
        for (uint32_t i = 0; i < ports - 1; ++i) // the event input stays unconnected
            instance.adapter.bindPort(i, buffers[i].data());
        instance.adapter.bindPort(ports + 5, buffers[ports].data()); // past the last port: ignored

        std::vector<float> seenInputs;
        instance.client().onRender = [&](testclient::TestClient& client, int32_t) { seenInputs.push_back(client.renders.back().input0[0]); };
        // markActivated is never called, yet after this run the client has been reset exactly
        // once, for the configuration's channel count.
        instance.adapter.renderCycle(64);

        ASSERT_EQ(instance.client().renders.size(), 1u);
        EXPECT_EQ(seenInputs, std::vector<float>{0.5f}) << "first input port is P";
        EXPECT_EQ(instance.client().renders[0].output0, buffers[parameterCount + channels].data())
            << "outputs follow the inputs and are written in place";
        // ports - 2 is the latency port, just before the event input.
        EXPECT_EQ(buffers[ports - 2][0], 2592.0f) << "latency follows the outputs";
        EXPECT_EQ(instance.client().resets.size(), 1u);
        EXPECT_EQ(instance.client().resets[0].numInputs, static_cast<int32_t>(channels));
    }
}

// Hosts read the latency port after activation or after a run of no frames, some into a buffer they
// reuse: activation writes it, and so does every run, one of no frames too.
TEST(LV2Client, EveryRunWritesTheLatencyPortOneOfNoFramesToo)
{
    lv2test::HostFeatures host;
    Instance instance(0, host);
    ASSERT_TRUE(instance.ok);
    float latency = -1;
    // Mono latency sits at parameterCount + 2 = 9.
    instance.adapter.bindPort(parameterCount + 2, &latency); // mono: after one input and one output
    instance.adapter.markActivated();
    EXPECT_EQ(latency, 2592.0f) << "from activation on";
    // Zero-frame runs on both sides of a 16-frame run; -1 is written before each so that only the
    // run can restore the value.
    for (const uint32_t frames : {0u, 16u, 0u}) {
        latency = -1;
        instance.adapter.renderCycle(frames);
        EXPECT_EQ(latency, 2592.0f) << frames << " frames";
    }
}

TEST(LV2Client, InputsAreReadInPlaceUnlessTheyShareMemoryWithAnOutput)
{
    // Configuration 0 is mono: after the parameters come the input and the output port.
    struct Case {
        const char* name;
        // The input spans floats 64 to 127, so an output at 64 is the same buffer, one at 127
        // shares its last float, and one at 128 starts right after it.
        size_t outputAt; // offset of the output buffer within the host's memory; the input is at 64
        bool readInPlace;
    };
    const Case cases[] = {{"apart", 0, true}, {"the same buffer", 64, false}, {"overlapping", 64 + 63, false},
                          {"touching", 64 + 64, true}};
    for (const Case& c : cases) {
        lv2test::HostFeatures host;
        Instance instance(0, host);
        ASSERT_TRUE(instance.ok);
        std::vector<float> memory(256, 0.0f);
        float* input = memory.data() + 64;
        instance.adapter.bindPort(parameterCount, input);
        instance.adapter.bindPort(parameterCount + 1, memory.data() + c.outputAt);
        std::vector<float> seen;
        // The client writes its output before it copies its input, so an input read in place
        // beneath an overlapping output would show -1 instead of the ramp.
        instance.client().onRender = [&](testclient::TestClient& client, int32_t frames) {
            std::fill_n(client.renders.back().output0, frames, -1.0f); // as a plug-in writing its outputs
            seen.assign(client.renders.back().input0, client.renders.back().input0 + frames);
        };
        for (int i = 0; i < 64; ++i)
            input[i] = 0.25f + float(i);
        instance.adapter.renderCycle(64);
        ASSERT_EQ(instance.client().renders.size(), 1u) << c.name;
        // Pointer equality with the host's buffer shows whether the input was handed over in
        // place.
        EXPECT_EQ(instance.client().renders[0].input0 == input, c.readInPlace) << c.name;
        if (c.readInPlace)
            continue; // the output was written over memory the input does not use
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(seen[size_t(i)], 0.25f + float(i)) << c.name << " frame " << i;
    }
}

TEST(LV2Client, ControlPortsAreLimitedAndBrokenValuesIgnored)
{
    lv2test::HostFeatures host;
    Instance instance(0, host);
    ASSERT_TRUE(instance.ok);
    std::vector<float> controls(parameterCount);
    const double gainBefore = instance.client().parameter(2).currentNormalized();
    for (uint32_t i = 0; i < parameterCount; ++i) {
        controls[i] = static_cast<float>(instance.client().parameter(static_cast<int32_t>(i)).currentNormalized());
        instance.adapter.bindPort(i, &controls[i]);
    }
    struct Case {
        float port;
        double expected;
    };
    // Finite values outside 0 to 1 are clamped, while NaN and both infinities leave the parameter
    // at its last value; that is why INFINITY keeps 0.0 and -INFINITY keeps 0.75.
    const Case cases[] = {{1.5f, 1.0}, {-0.2f, 0.0}, {NAN, 0.0}, {INFINITY, 0.0}, {0.75f, 0.75}, {-INFINITY, 0.75}};
    Parameter& level = instance.client().parameter(3);
    for (const Case& c : cases) {
        controls[3] = c.port;
        // A zero-frame run is enough to apply the control ports.
        instance.adapter.renderCycle(0);
        EXPECT_DOUBLE_EQ(level.currentNormalized(), c.expected) << c.port;
    }
    // A port that still holds the value it started with applies nothing: the parameter keeps its
    // exact double value rather than the port's float.
    EXPECT_EQ(instance.client().parameter(2).currentNormalized(), gainBefore);
}

TEST(LV2Client, TimePositionFromTheEventInput)
{
    lv2test::HostFeatures host;
    Instance instance(1, host);
    ASSERT_TRUE(instance.ok);
    auto& urids = host.urids;
    // Until a position arrives, the adapter reports playing at 120 BPM.
    EXPECT_TRUE(instance.adapter.timeInfo().hostIsPlaying);
    EXPECT_EQ(instance.adapter.timeInfo().tempo, 120.0);

    lv2test::SequenceBuilder events(urids.id(LV2_ATOM__Sequence));
    const auto position = lv2test::ObjectBuilder(urids.id(LV2_TIME__Position))
                              .property(urids.id(LV2_TIME__speed), urids.id(LV2_ATOM__Float), 0.0f)
                              .property(urids.id(LV2_TIME__beatsPerMinute), urids.id(LV2_ATOM__Float), 98.5f)
                              .property(urids.id(LV2_TIME__frame), urids.id(LV2_ATOM__Double), 48000.0);
    events.addEvent(0, urids.id(LV2_ATOM__Object), position.bytes().data(), static_cast<uint32_t>(position.bytes().size()));
    // parameterCount + 5 is the stereo event input.
    instance.adapter.bindPort(parameterCount + 4 + 1, events.sequence());

    instance.client().renders.reserve(8);
    instance.adapter.renderCycle(100);
    EXPECT_FALSE(instance.adapter.timeInfo().hostIsPlaying);
    EXPECT_EQ(instance.adapter.timeInfo().tempo, 98.5);
    // The client sees the frame set at time 0 of this run, and afterwards timeInfo has moved on by
    // the 100 rendered frames: 48000 + 100 = 48100.
    EXPECT_EQ(instance.client().renders.at(0).timeInSamples, 48000) << "processing sees this run's position";
    EXPECT_EQ(instance.adapter.timeInfo().timeInSamples, 48100);

    // Values of the wrong type or size change nothing; a Long frame is taken exactly, a huge
    // Double frame is no frame at all.
    lv2test::SequenceBuilder more(urids.id(LV2_ATOM__Sequence));
    const auto odd = lv2test::ObjectBuilder(urids.id(LV2_TIME__Position))
                         .property(urids.id(LV2_TIME__beatsPerMinute), urids.id(LV2_ATOM__Float), NAN)
                         .property(urids.id(LV2_TIME__speed), urids.id(LV2_ATOM__Long), int64_t(1))
                         .property(urids.id(LV2_TIME__frame), urids.id(LV2_ATOM__Double), 1e300);
    // An object typed Blank is still read. Its Long speed of 1 turns playing back on, the NaN
    // tempo leaves 98.5, and the 1e300 frame is dropped, so the zero-frame run leaves 48100.
    more.addEvent(0, urids.id(LV2_ATOM__Blank), odd.bytes().data(), static_cast<uint32_t>(odd.bytes().size()));
    instance.adapter.bindPort(parameterCount + 4 + 1, more.sequence());
    instance.adapter.renderCycle(0);
    EXPECT_EQ(instance.adapter.timeInfo().tempo, 98.5);
    EXPECT_TRUE(instance.adapter.timeInfo().hostIsPlaying);
    EXPECT_EQ(instance.adapter.timeInfo().timeInSamples, 48100);
}

TEST(LV2Client, SequencesAreReadOnlyWithinTheirStatedSize)
{
    lv2test::HostFeatures host;
    Instance instance(0, host);
    ASSERT_TRUE(instance.ok);
    auto& urids = host.urids;
    lv2test::SequenceBuilder events(urids.id(LV2_ATOM__Sequence));
    const auto position = lv2test::ObjectBuilder(urids.id(LV2_TIME__Position))
                              .property(urids.id(LV2_TIME__beatsPerMinute), urids.id(LV2_ATOM__Double), 90.0);
    events.addEvent(0, urids.id(LV2_ATOM__Object), position.bytes().data(), static_cast<uint32_t>(position.bytes().size()));
    // The sequence claims one byte less than its event needs: the event is not there.
    events.sequence()->atom.size -= 1;
    instance.adapter.bindPort(parameterCount + 2 + 1, events.sequence());
    instance.adapter.renderCycle(16);
    EXPECT_EQ(instance.adapter.timeInfo().tempo, 120.0);

    // An event whose body claims more than the sequence holds.
    events.sequence()->atom.size += 1;
    // &body + 1 is the first byte after the sequence body header, which is where the first event
    // starts.
    auto* event = reinterpret_cast<LV2_Atom_Event*>(&events.sequence()->body + 1);
    // The sequence size is whole again, but this body now reaches far past it; the tempo staying
    // at 120 shows the event was skipped.
    event->body.size = 0xFFFFFFF0u;
    instance.adapter.renderCycle(16);
    EXPECT_EQ(instance.adapter.timeInfo().tempo, 120.0);
}

TEST(LV2Client, LongRunsAreSlicedWithoutAllocatingOrResetting)
{
    lv2test::HostFeatures host; // no maximum block length: 512 frames prepared
    Instance instance(1, host);
    ASSERT_TRUE(instance.ok);
    EXPECT_EQ(instance.adapter.preparedFrames(), 512);
    // A ramp: every slice must read its own part of the host's buffer.
    std::vector<float> in(1300), out(1300, 0.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(i);
    // Only the left input and the first output are bound.
    instance.adapter.bindPort(parameterCount, in.data());
    instance.adapter.bindPort(parameterCount + 2, out.data());
    // Activation and the reserves come before the trap so that the reset and the recording vectors
    // do not allocate inside it.
    instance.adapter.markActivated(); // the reset, which may allocate
    instance.client().renders.reserve(16);
    std::vector<float> firstSeen, lastSeen;
    firstSeen.reserve(16);
    lastSeen.reserve(16);
    instance.client().onRender = [&](testclient::TestClient& client, int32_t frames) {
        firstSeen.push_back(client.renders.back().input0[0]);
        lastSeen.push_back(client.renders.back().input0[frames - 1]);
    };
    {
        testkit::AllocationTrap trap;
        instance.adapter.renderCycle(32);
        // 1300 frames become slices of 512, 512 and 276.
        instance.adapter.renderCycle(1300);
    }
    ASSERT_EQ(instance.client().renders.size(), 4u);
    EXPECT_EQ(instance.client().renders[1].frames, 512);
    EXPECT_EQ(instance.client().renders[2].frames, 512);
    EXPECT_EQ(instance.client().renders[3].frames, 276);
    // Time keeps counting across runs and slices: the third render starts after the 32-frame run
    // and the first 512-frame slice.
    EXPECT_EQ(instance.client().renders[2].timeInSamples, 32 + 512);
    EXPECT_EQ(instance.client().renders[2].output0, out.data() + 512);
    EXPECT_EQ(instance.client().renders[3].output0, out.data() + 1024);
    EXPECT_EQ(instance.client().resets.size(), 1u);
    // The first two renders both start at host frame 0 of their own run; the later slices start
    // 512 and 1024 samples into the host's buffer.
    EXPECT_EQ(firstSeen, (std::vector<float>{0.0f, 0.0f, 512.0f, 1024.0f}));
    EXPECT_EQ(lastSeen, (std::vector<float>{31.0f, 511.0f, 1023.0f, 1299.0f}));
}

TEST(LV2Client, ActivationResetsAndRunsNeverDo)
{
    // The host announces a maximum block length of 256.
    lv2test::HostFeatures host(256);
    Instance instance(1, host);
    ASSERT_TRUE(instance.ok);
    std::vector<float> in(256, 0.5f), out(256, 0.0f);
    instance.adapter.bindPort(parameterCount, in.data());
    instance.adapter.bindPort(parameterCount + 2, out.data());
    instance.adapter.markActivated();
    ASSERT_EQ(instance.client().resets.size(), 1u);
    // The reset receives the host's block length and the instance's rate.
    EXPECT_EQ(instance.client().resets[0].maxFrames, 256);
    EXPECT_EQ(instance.client().resets[0].sampleRate, 48000.0);
    instance.client().renders.reserve(8);
    {
        testkit::AllocationTrap trap;
        instance.adapter.renderCycle(256);
        instance.adapter.renderCycle(256);
    }
    EXPECT_EQ(instance.client().resets.size(), 1u);
    instance.adapter.markActivated(); // deactivate and activate again
    EXPECT_EQ(instance.client().resets.size(), 2u);
}

TEST(LV2Client, AFailedActivationIsSilenceUntilTheNextOne)
{
    lv2test::HostFeatures host;
    Instance instance(1, host);
    ASSERT_TRUE(instance.ok);
    // Outputs start as NaN, so reading zeros shows that the adapter cleared them itself.
    std::vector<float> in(64, 0.5f), left(64, NAN), right(64, NAN);
    instance.adapter.bindPort(parameterCount, in.data());
    // Both inputs share one buffer.
    instance.adapter.bindPort(parameterCount + 1, in.data());
    instance.adapter.bindPort(parameterCount + 2, left.data());
    instance.adapter.bindPort(parameterCount + 3, right.data());
    instance.client().failResets = true;
    instance.adapter.markActivated();
    EXPECT_FALSE(instance.client().processingReady());
    instance.adapter.renderCycle(64);
    EXPECT_TRUE(instance.client().renders.empty()) << "nothing is processed without a reset";
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    EXPECT_EQ(instance.client().resets.size(), 1u) << "the run does not try again";

    instance.client().failResets = false;
    // A later activation tries the reset again and makes processing possible.
    instance.adapter.markActivated();
    EXPECT_TRUE(instance.client().processingReady());
    instance.adapter.renderCycle(64);
    EXPECT_EQ(instance.client().renders.size(), 1u);
}

TEST(LV2Client, MidiInputReachesAClientThatReceivesIt)
{
    lv2test::HostFeatures host;
    Instance instance(0, host, 48000, lv2test::makeMidiReceivingTestClient());
    ASSERT_TRUE(instance.ok);
    auto& urids = host.urids;
    const LV2_URID midi = urids.id(LV2_MIDI__MidiEvent);
    // 64 KiB of room lets the later flood of 1100 events fit into one sequence.
    lv2test::SequenceBuilder events(urids.id(LV2_ATOM__Sequence), 64 * 1024);
    const uint8_t noteOn[3] = {0x90, 60, 100};
    const uint8_t programChange[2] = {0xC0, 5};
    const uint8_t clock[1] = {0xF8};
    const uint8_t tooLong[4] = {0x90, 61, 100, 0};
    events.addEvent(-5, midi, noteOn, 3);
    events.addEvent(10, midi, programChange, 2);
    events.addEvent(10, midi, tooLong, 4); // not a 1-, 2- or 3-byte message: skipped
    events.addEvent(20, midi, clock, 1);
    instance.adapter.bindPort(parameterCount + 2 + 1, events.sequence());

    std::vector<MidiEvent>& seen = instance.client().receivedMidi;
    instance.adapter.renderCycle(64);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].offset, 0) << "an event before the run starts at its first frame";
    EXPECT_EQ(seen[0].status, 0x90);
    EXPECT_EQ(seen[0].data1, 60);
    EXPECT_EQ(seen[0].data2, 100);
    EXPECT_EQ(seen[1].offset, 10);
    EXPECT_EQ(seen[1].status, 0xC0);
    EXPECT_EQ(seen[1].data1, 5);
    EXPECT_EQ(seen[1].data2, 0);
    EXPECT_EQ(seen[2].offset, 20);
    EXPECT_EQ(seen[2].status, 0xF8);

    // A run with more events than the queue keeps: exactly the documented number arrive.
    lv2test::SequenceBuilder flood(urids.id(LV2_ATOM__Sequence), 64 * 1024);
    for (int i = 0; i < 1100; ++i)
        flood.addEvent(i % 64, midi, noteOn, 3);
    instance.adapter.bindPort(parameterCount + 2 + 1, flood.sequence());
    seen.clear();
    instance.adapter.renderCycle(64);
    // Events beyond the queue's capacity are not delivered in this run.
    EXPECT_EQ(seen.size(), Client::incomingMidiCapacity);
}

TEST(LV2Client, TheAnnouncedSequenceSizeBoundsTheEventWalk)
{
    const int32_t announced = 64; // the host's event buffers are this long, header included
    // The host announces 64-byte sequences, typed as an Int atom.
    lv2test::HostFeatures host(0, LV2_ATOM__Int, announced);
    Instance instance(0, host);
    ASSERT_TRUE(instance.ok);
    EXPECT_EQ(instance.adapter.sequenceCapacity(), 64u);
    auto& urids = host.urids;
    lv2test::SequenceBuilder events(urids.id(LV2_ATOM__Sequence));
    const auto slow = lv2test::ObjectBuilder(urids.id(LV2_TIME__Position))
                          .property(urids.id(LV2_TIME__beatsPerMinute), urids.id(LV2_ATOM__Double), 90.0);
    const auto fast = lv2test::ObjectBuilder(urids.id(LV2_TIME__Position))
                          .property(urids.id(LV2_TIME__beatsPerMinute), urids.id(LV2_ATOM__Double), 150.0);
    // The first event ends within the 64 bytes, the second lies past them: a header claiming both
    // must not make the plug-in read beyond the buffer the host announced.
    events.addEvent(0, urids.id(LV2_ATOM__Object), slow.bytes().data(), static_cast<uint32_t>(slow.bytes().size()));
    // The header and the first event fit within the 64 announced bytes.
    ASSERT_LE(sizeof(LV2_Atom) + events.sequence()->atom.size, 64u);
    events.addEvent(0, urids.id(LV2_ATOM__Object), fast.bytes().data(), static_cast<uint32_t>(fast.bytes().size()));
    instance.adapter.bindPort(parameterCount + 2 + 1, events.sequence());
    instance.adapter.renderCycle(16);
    // 90 rather than 150 shows that the walk stopped at the announced size, even though the
    // sequence header claimed more.
    EXPECT_EQ(instance.adapter.timeInfo().tempo, 90.0);
}

TEST(LV2Client, UnconnectedPortsAreSilenceInAndScratchOut)
{
    lv2test::HostFeatures host;
    Instance instance(0, host);
    ASSERT_TRUE(instance.ok);
    std::vector<float> in(64, 0.75f), out(64, 0.0f);
    instance.adapter.bindPort(parameterCount, in.data());
    std::vector<float> seen;
    instance.client().onRender = [&](testclient::TestClient& client, int32_t) { seen.push_back(client.renders.back().input0[10]); };
    instance.adapter.renderCycle(64);
    // Binding null disconnects the input, and the next run reads silence.
    instance.adapter.bindPort(parameterCount, nullptr);
    instance.adapter.renderCycle(64);
    EXPECT_EQ(seen, (std::vector<float>{0.75f, 0.0f}));
    // The output was never bound, so the client writes to a non-null scratch buffer that is not
    // out.
    EXPECT_NE(instance.client().renders[1].output0, nullptr);
    EXPECT_NE(instance.client().renders[1].output0, out.data());
}

TEST(LV2Client, MaximumBlockLengthByItsAtomType)
{
    struct Case {
        int64_t length;
        const char* type;
        int32_t prepared;
    };
    const Case cases[] = {
        {1024, LV2_ATOM__Int, 1024},  {4096, LV2_ATOM__Long, 4096},         {4096, LV2_ATOM__Float, 512},
        {1, LV2_ATOM__Int, 1},        {1 << 30, LV2_ATOM__Int, LV2Client::largestPreparedFrames},
    };
    for (const Case& c : cases) {
        lv2test::HostFeatures host(c.length, c.type);
        Instance instance(0, host);
        ASSERT_TRUE(instance.ok);
        EXPECT_EQ(instance.adapter.preparedFrames(), c.prepared) << c.length << " " << c.type;
    }
}

TEST(LV2Client, CallbacksRunInThePluginFloatingPointMode)
{
    const LV2DescriptorTable table(makeTestClient);
    lv2test::HostFeatures host;
    const LV2_Descriptor* mono = table.plugin(0);
    LV2_Handle handle = mono->instantiate(mono, 44100, "", host.list());
    ASSERT_NE(handle, nullptr);
    uint32_t seenMxcsr = 0;
    auto& client = static_cast<TestClient&>(static_cast<LV2Client*>(handle)->client());
    // The control register is read from inside the client's render.
    client.onRender = [&](testclient::TestClient&, int32_t) { seenMxcsr = readMxcsr(); };
    float latency = 0;
    mono->connect_port(handle, parameterCount + 2, &latency);
    // The host's mode is captured before activation, so it can be compared once the callbacks have
    // returned.
    const uint32_t hostMxcsr = readMxcsr();
    mono->activate(handle);
    mono->run(handle, 16);
    mono->deactivate(handle);
    EXPECT_EQ(seenMxcsr, pluginMxcsr);
    EXPECT_EQ(readMxcsr(), hostMxcsr);
    // At 44100 Hz the port reads 2381, not the 2592 seen at 48000, so latency follows the rate the
    // instance was made with.
    EXPECT_EQ(latency, 2381.0f);
    mono->cleanup(handle);
    // cleanup is also called with a null handle, and the test expects it to return without effect.
    mono->cleanup(nullptr);
}
