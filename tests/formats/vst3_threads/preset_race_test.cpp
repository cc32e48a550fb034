// The VST 3 adapter with two host threads at once, as hosts run it: the audio thread processes
// blocks whose automation moves the preset selector (and the bypass and a parameter), while the UI
// thread saves and restores the state, picks presets itself and reads values. Under
// ThreadSanitizer any unguarded access to the preset bank, or a host call from the audio thread
// (the component handler records on the UI side only), is reported.
#include "formats/vst3/interface_slot.h"
#include "formats/vst3/vst3_client.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/vst3_test_host.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace vst3test;

constexpr double presetSteps[] = {0.0, 0.5, 1.0}; // the test client's three presets

} // namespace

TEST(VST3Threads, HostAutomatesThePresetSelectorWhileTheUiThreadSavesAndRestoresState)
{
    auto owned = norix::makeClient<lv2test::Lv2TestClient>();
    lv2test::Lv2TestClient& client = *owned;
    Plugin plugin(norix::createVST3Client(std::move(owned))->processorFace());
    ASSERT_TRUE(plugin);
    plugin.start(48000.0, 256);
    ComponentHandler handler;
    plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
    const std::vector<uint8_t> initial = plugin.state();

    std::atomic<bool> audioDone{false};
    std::atomic<int> blocksSinceUiRound{0};
    std::thread audio([&] {
        for (int i = 0; i < 600; ++i) {
            ParameterChanges changes;
            changes.add(999, {{0, presetSteps[i % 3]}, {200, presetSteps[(i + 1) % 3]}});
            changes.add(998, {{100, i % 7 == 0 ? 1.0 : 0.0}});
            changes.add(3, {{0, (i % 10) / 10.0}});
            AudioBlock block(2, 2, 256);
            block.data.inputParameterChanges = &changes.face;
            plugin.process(block);
            ++blocksSinceUiRound;
            // Let the UI thread keep up, so that both really overlap all along.
            while (blocksSinceUiRound.load() > 8 && !audioDone.load())
                std::this_thread::yield();
        }
        audioDone = true;
    });

    int rounds = 0;
    while (!audioDone.load()) {
        MemoryStream stream(rounds % 2 ? plugin.state() : initial);
        EXPECT_EQ(plugin.restore(stream), kResultOk);
        EXPECT_EQ(plugin.set(999, presetSteps[rounds % 3]), kResultOk);
        EXPECT_GE(plugin.value(999), 0.0);
        blocksSinceUiRound = 0;
        ++rounds;
    }
    audio.join();
    EXPECT_GT(rounds, 10);

    // The bank is whole: its index is one of its presets, and a save restores into a fresh state.
    const int32_t index = client.presetBank().currentIndex();
    EXPECT_TRUE(index >= 0 && index < client.presetBank().presetCount()) << index;
    MemoryStream again(plugin.state());
    EXPECT_EQ(plugin.restore(again), kResultOk);
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    // No view ticks: only the notifier calls the host, outside the host's calls.
    for (const std::string& call : handler.snapshot())
        EXPECT_EQ(call, "restart 4");
}

#ifndef _WIN32
// Switches from the audio thread while the UI thread opens and closes views, and takes the component
// handler away and gives it back: each switch is told exactly once, by a view's tick, the notifier or
// the process call's output changes; the handler is never used after the host took it back, and once
// the views are closed no switch is left untold.
TEST(VST3Threads, SwitchesWhileViewsOpenAndCloseAreAllTold)
{
    lv2test::RecordingGraphics::windowsCanOpen = true;
    Plugin plugin(norix::createVST3Client(norix::makeClient<lv2test::Lv2TestClient>())->processorFace());
    ASSERT_TRUE(plugin);
    plugin.start(48000.0, 256);
    ComponentHandler handler;
    plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);

    // A switch every tenth block; the next one only once this one was told (by the process call's
    // output changes, or a restart on the UI side), so that each is counted. The blocks go on at the
    // audio's own pace meanwhile, until the whole test's bound: a switch never told fails the test.
    const testkit::Deadline deadline(std::chrono::seconds(30));
    std::atomic<bool> audioDone{false};
    int switches = 0, toldByProcess = 0, firstUntold = 0;
    std::thread audio([&] {
        const auto processOnce = [&](ParameterChanges& changes) {
            ParameterChanges out;
            AudioBlock block(2, 2, 256);
            block.data.inputParameterChanges = &changes.face;
            block.data.outputParameterChanges = &out.face;
            plugin.process(block);
            toldByProcess += out.queues.empty() ? 0 : 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // 256 frames at 48 kHz
        };
        for (int i = 0; i < 300; ++i) {
            ParameterChanges changes;
            if (i % 10 == 0 && i > 0) {
                changes.add(999, {{0, presetSteps[i / 10 % 3]}});
                ++switches;
            }
            processOnce(changes);
            while (handler.restarts.load() + toldByProcess < switches && !deadline.passed()) {
                ParameterChanges none;
                processOnce(none);
            }
            if (firstUntold == 0 && handler.restarts.load() + toldByProcess != switches)
                firstUntold = switches;
        }
        audioDone = true;
    });
    int rounds = 0;
    while (!audioDone.load()) {
        if (rounds % 2 == 0) {
            TestRunLoop loop;
            FrameWithRunLoop frame;
            frame.loop = &loop;
            IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, "editor");
            ASSERT_NE(view, nullptr);
            view->vtbl->setFrame(view, &frame.face);
            view->vtbl->attached(view, nullptr, "X11EmbedWindowID");
            loop.tick();
            view->vtbl->removed(view);
            view->vtbl->release(view);
        } else {
            plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
            plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
        }
        // Pauses of 0, 20 and 40 ms, not a wait: the notifier (a turn each 25 ms) gets to tell between rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(rounds % 3 * 20));
        ++rounds;
    }
    audio.join();
    EXPECT_GT(rounds, 5);
    EXPECT_EQ(firstUntold, 0) << "this switch was not told (exactly once) before the next";
    EXPECT_EQ(switches, 29);
    EXPECT_EQ(handler.restarts.load() + toldByProcess, switches);

    // Without the notifier a switch not yet told would go out as output changes here.
    plugin.component->vtbl->terminate(plugin.component);
    ParameterChanges out;
    AudioBlock block(2, 2, 256);
    block.data.outputParameterChanges = &out.face;
    plugin.process(block);
    EXPECT_TRUE(out.queues.empty()) << "a switch was left untold";
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr); // let go when the notifier's call is over
    for (const std::string& call : handler.snapshot())
        EXPECT_EQ(call, "restart 4");
}
#endif
