/*
 * Tests the Client base class through TestClient and the fakes in test_client.h. It checks the
 * construction order, that each host call is split into chunks no larger than the frame limit, how
 * a reset caps the block size and channel counts, and how the plug-in format changes that limit.
 * It also checks how editor requests and parameter values reach the host, that processing after a
 * reset does not allocate, and that a failed reset gives silence. The editor tests show that
 * destruction waits while another thread holds the editor-access flag taken with tryAcquireEditor.
 */
#include "test_client.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace norix;
using testclient::FakeEditor;
using testclient::RecordingHostCommand;
using testclient::TestClient;
using testclient::TestClientSetup;

TEST(Client, BuildsInOrderAndOwnsWhatItIsGiven)
{
    auto client = makeClient<TestClient>();
    // The description, I/O, parameters, presets and frame limit are queried in this fixed order.
    EXPECT_EQ(client->constructionCalls,
              (std::vector<std::string>{"describe", "io", "parameters", "presets", "maxFrames"}));
    EXPECT_EQ(client->parameterCount(), 7);
    for (int32_t i = 0; i < client->parameterCount(); ++i)
        EXPECT_EQ(client->parameter(i).client(), client.get());
    EXPECT_EQ(client->presetBank().presetCount(), 3);
    EXPECT_EQ(client->presetBank().currentIndex(), 0);
    EXPECT_EQ(client->maxInputs(), 2);
    EXPECT_EQ(client->maxOutputs(), 2);
    EXPECT_EQ(client->maxFramesPerCall(), 512);
    EXPECT_EQ(client->editor(), nullptr);
    // tryAcquireEditor fails when there is no editor, so the audio thread has nothing to hand
    // feedback to.
    EXPECT_FALSE(client->tryAcquireEditor()) << "no editor yet";
}

TEST(Client, SplitsHostCallsIntoChunks)
{
    auto client = makeClient<TestClient>();
    // The block size of 2048 is larger than this setup's limit of 512, so each host call is cut
    // into 512-frame chunks.
    client->resetFromHost(48000.0, 2048, 2, 2);
    std::vector<float> left(1300), right(1300), outLeft(1300), outRight(1300);
    const float* inputs[] = {left.data(), right.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    HostTimeInfo time;
    time.timeInSamples = 10000;

    // 1300 frames become 512 + 512 + 276. Each chunk's channel pointers and timeInSamples move
    // forward by 512 per chunk, so chunk 2 starts at left + 1024 and at sample 11024.
    client->processFromHost(inputs, outputs, 1300, time, false);
    ASSERT_EQ(client->renders.size(), 3u);
    const int32_t frames[] = {512, 512, 276};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(client->renders[i].frames, frames[i]);
        EXPECT_EQ(client->renders[i].input0, left.data() + 512 * i);
        EXPECT_EQ(client->renders[i].output0, outLeft.data() + 512 * i);
        EXPECT_EQ(client->renders[i].timeInSamples, 10000 + 512 * static_cast<int64_t>(i));
    }

    client->renders.clear();
    // With the last argument true, the same 1300 frames reach the render in a single call.
    client->processFromHost(inputs, outputs, 1300, time, true);
    ASSERT_EQ(client->renders.size(), 1u);
    EXPECT_EQ(client->renders[0].frames, 1300);

    client->renders.clear();
    // Zero or negative frame counts must return before any render, whatever the last argument is.
    client->processFromHost(inputs, outputs, 0, time, false);
    client->processFromHost(inputs, outputs, 0, time, true);
    client->processFromHost(inputs, outputs, -5, time, true);
    EXPECT_TRUE(client->renders.empty()) << "no frames renders nothing, split or not";
}

TEST(Client, WithoutALimitRendersTheWholeCall)
{
    TestClientSetup setup;
    // A limit of 0 means no limit, so the host's block size of 2048 is kept and the whole call is
    // rendered at once.
    setup.maxFramesPerProcessCall = 0;
    auto client = makeClient<TestClient>(setup);
    client->resetFromHost(44100.0, 2048, 1, 1);
    EXPECT_EQ(client->resets.back().maxFrames, 2048);
    std::vector<float> buffer(1300);
    const float* inputs[] = {buffer.data()};
    float* outputs[] = {buffer.data()};
    client->processFromHost(inputs, outputs, 1300, {}, false);
    ASSERT_EQ(client->renders.size(), 1u);
    EXPECT_EQ(client->renders[0].frames, 1300);
}

TEST(Client, ResetCapsTheBlockSizeAndTheChannels)
{
    auto client = makeClient<TestClient>();
    client->resetFromHost(48000.0, 2048, 2, 2);
    client->resetFromHost(48000.0, 256, 1, 1);
    // 4096 is capped to the limit of 512, 9 inputs are capped to the 2 the client has, and a
    // negative output count becomes 0.
    client->resetFromHost(96000.0, 4096, 9, -1);
    ASSERT_EQ(client->resets.size(), 3u);
    // The first reset asked for 2048 but gets the limit of 512.
    EXPECT_EQ(client->resets[0].maxFrames, 512);
    EXPECT_EQ(client->resets[1].maxFrames, 256);
    EXPECT_EQ(client->resets[1].numInputs, 1);
    EXPECT_EQ(client->resets[2].numInputs, 2) << "never more channels than any configuration";
    EXPECT_EQ(client->resets[2].numOutputs, 0);
}

TEST(Client, Vst3HostCapsTheChunkSize)
{
    struct Row {
        int32_t limit;
        PluginFormatId format;
        int32_t expected;
    };
    // VST3 caps the chunk at 512 even when the setup gives no limit (0) or a larger one (1024),
    // and keeps a smaller one (256). VST2 and LV2 keep the setup's limit as it is, including 0.
    const Row rows[] = {
        {0, PluginFormatId::vst3, 512},    {1024, PluginFormatId::vst3, 512}, {256, PluginFormatId::vst3, 256},
        {0, PluginFormatId::vst2, 0},      {1024, PluginFormatId::lv2, 1024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit);
        TestClientSetup setup;
        setup.maxFramesPerProcessCall = row.limit;
        auto client = makeClient<TestClient>(setup);
        RecordingHostCommand host(row.format);
        client->setHostCommand(&host);
        EXPECT_EQ(client->maxFramesPerCall(), row.expected);
        EXPECT_EQ(client->pluginFormatId(), row.format);
    }
}

TEST(Client, ForwardsTheEditorsRequestsToTheHost)
{
    auto client = makeClient<TestClient>();
    // Without a host command the request is refused and nothing is recorded.
    EXPECT_FALSE(client->requestEditorResize(100, 100)) << "no host command yet";
    RecordingHostCommand host(PluginFormatId::vst3, HostKind::live);
    client->setHostCommand(&host);
    IClient& view = *client;
    EXPECT_TRUE(view.requestEditorResize(640, 480));
    // The host refuses this time: the call is still passed on and recorded, but it returns false.
    host.acceptResize = false;
    EXPECT_FALSE(view.requestEditorResize(10, 20));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"resize 640x480", "resize 10x20"}));
    EXPECT_EQ(view.hostApplication(), HostKind::live);
    EXPECT_EQ(view.pluginFormatId(), PluginFormatId::vst3);
}

TEST(Client, HostParameterValuesAreCheckedAndTyped)
{
    auto client = makeClient<TestClient>();
    // Index 1 is in range; -1 and parameterCount() are just outside it.
    EXPECT_TRUE(client->applyHostParameterValue(1, 0.5f));
    EXPECT_FALSE(client->applyHostParameterValue(-1, 0.5f));
    EXPECT_FALSE(client->applyHostParameterValue(client->parameterCount(), 0.5f));
    // Non-finite values are refused, so parameter 3 keeps the 0.25 that is read back below.
    for (float bad : {NAN, INFINITY, -INFINITY})
        EXPECT_FALSE(client->applyHostParameterValue(3, bad)) << bad;
    EXPECT_EQ(client->intParameterValue(1), 3);
    // Reading a non-integer parameter as an integer gives 0.
    EXPECT_EQ(client->intParameterValue(0), 0) << "not an integer";
    EXPECT_TRUE(client->boolParameterValue(0));
    EXPECT_DOUBLE_EQ(client->floatParameterValue(3), 0.25);
}

TEST(Client, ProcessingAfterResetDoesNotAllocate)
{
    auto client = makeClient<TestClient>();
    client->resetFromHost(48000.0, 4096, 2, 2);
    // Reserving here keeps the test's own render log from allocating inside the trap.
    client->renders.reserve(64);
    std::vector<float> buffer(4096);
    const float* inputs[] = {buffer.data(), buffer.data()};
    float* outputs[] = {buffer.data(), buffer.data()};
    MidiEvent note{0, 0x90, 60, 100, 0};
    testkit::AllocationTrap trap;
    for (int call = 0; call < 4; ++call) {
        // Only incomingMidiCapacity events are kept, and processing empties the queue, so its
        // storage never grows.
        for (int i = 0; i < 5000; ++i) // far more than a call may keep: the rest is dropped
            client->queueIncomingMidi(note);
        EXPECT_EQ(client->incomingMidi().size(), Client::incomingMidiCapacity);
        client->applyHostParameterValue(3, 0.75f);
        client->processFromHost(inputs, outputs, 4096, {}, false);
        EXPECT_TRUE(client->incomingMidi().empty());
    }
}

TEST(Client, AFailedResetOutputsSilenceUntilOneSucceeds)
{
    auto client = makeClient<TestClient>();
    // The outputs start as NaN, so zeros afterwards prove the client wrote silence itself.
    std::vector<float> in(64, 0.5f), left(64, NAN), right(64, NAN);
    const float* inputs[] = {in.data(), in.data()};
    float* outputs[] = {left.data(), right.data()};
    client->failResets = true;
    EXPECT_FALSE(client->resetFromHost(48000.0, 512, 2, 2));
    // A failed reset leaves processing not ready: nothing is rendered and every output frame is
    // zeroed.
    EXPECT_FALSE(client->processingReady());
    client->processFromHost(inputs, outputs, 64, {}, false);
    EXPECT_TRUE(client->renders.empty());
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));

    client->failResets = false;
    EXPECT_TRUE(client->resetFromHost(48000.0, 512, 2, 2));
    client->processFromHost(inputs, outputs, 64, {}, false);
    EXPECT_EQ(client->renders.size(), 1u);
}

TEST(Client, SampleRatesTheSubclassRefusesFailTheReset)
{
    auto client = makeClient<TestClient>();
    // Zero, negative, NaN and infinite rates are refused before resetProcessing runs, so no reset
    // is recorded.
    for (double rate : {0.0, -48000.0, double(NAN), double(INFINITY)}) {
        EXPECT_FALSE(client->acceptsSampleRate(rate)) << rate;
        EXPECT_FALSE(client->resetFromHost(rate, 512, 2, 2)) << rate;
    }
    EXPECT_TRUE(client->resets.empty()) << "resetProcessing never sees a refused rate";
}

// The audio thread holds the flag while it hands feedback over; the destructor must wait for it.
TEST(ClientEditor, DestructorWaitsForTheEditorAccessFlag)
{
    std::atomic<bool> editorDestroyed{false};
    auto client = makeClient<TestClient>();
    // The fake editor sets this flag when it is destroyed, so the test can see exactly when that
    // happens.
    client->editorDestroyed = &editorDestroyed;
    client->ensureEditor();
    IGraphics* editor = client->editor();
    ASSERT_NE(editor, nullptr);
    client->ensureEditor();
    EXPECT_EQ(client->editor(), editor) << "created once";

    // While the flag is held, a second acquire fails.
    ASSERT_TRUE(client->tryAcquireEditor()); // the audio thread starts a hand-off
    EXPECT_FALSE(client->tryAcquireEditor()) << "held";
    Client* audioView = client.get();
    std::atomic<bool> destroying{false};
    client->onDestroy = [&] { destroying = true; };
    std::atomic<bool> destructorDone{false};
    // The destructor runs on its own thread because it blocks until the flag is released.
    std::thread ui([&] {
        client.reset();
        destructorDone = true;
    });
    ASSERT_TRUE(testkit::pollUntil([&] { return destroying.load(); })) << "the destructor started";
    // For a while after the destructor has started, it must neither finish nor destroy the editor.
    EXPECT_FALSE(testkit::becomesTrueWithin([&] { return destructorDone.load() || editorDestroyed.load(); }))
        << "the editor is still in use";
    // Releasing through a raw pointer taken earlier, because the client's own unique_ptr was
    // already reset on the other thread.
    audioView->releaseEditor(); // the hand-off ends
    ui.join();
    EXPECT_TRUE(editorDestroyed.load());
}

TEST(ClientEditor, NoEditorWithoutOneInTheDescription)
{
    TestClientSetup setup;
    // With no editor in the description, ensureEditor creates nothing and the flag can never be
    // acquired.
    setup.hasEditor = false;
    auto client = makeClient<TestClient>(setup);
    client->ensureEditor();
    EXPECT_EQ(client->editor(), nullptr);
    EXPECT_FALSE(client->tryAcquireEditor());
}
