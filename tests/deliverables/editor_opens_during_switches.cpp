// The editor opened and closed in a host window while the audio thread switches presets, as a user
// opens the plug-in's window during playback with program automation: every switch notifies each
// widget listening to a parameter, so a widget must not be seen by that thread before it is whole.
// Under ThreadSanitizer a call through a half-built widget is reported; elsewhere the test checks
// that both sides keep going and the editor opens and closes.
#include "tests/deliverables/smoke_host.h"
#include "tests/deliverables/vst3_module.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/formats/vst3_test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

constexpr int32_t presetCount = 13;
constexpr int rounds = 2; // a fresh instance each: its editor is built on the first open

// Runs switchOnce on an "audio" thread, from before open() until after close() returns.
void whileSwitching(const std::function<void(int)>& switchOnce, const std::function<void()>& openAndClose)
{
    std::atomic<bool> stop{false};
    std::atomic<int> switches{0};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i) {
            switchOnce(i);
            ++switches;
        }
    });
    while (switches.load() == 0)
        std::this_thread::yield();
    openAndClose();
    stop = true;
    audio.join();
}

} // namespace

#ifdef ZARN_VST2_LIBRARY

TEST(EditorOpensDuringSwitches, VST2)
{
    editorhost::ParentWindow parent;
    if (!parent)
        GTEST_SKIP() << "needs a display";
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    using Entry = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);
    const auto entry = library.find<Entry>("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    vst2test::TestHost host;
    for (int round = 0; round < rounds; ++round) {
        vst2test::EffectHandle e(entry(vst2test::TestHost::callback));
        ASSERT_NE(e.get(), nullptr);
        e.start(48000.0f, smoke::maxBlock);
        std::vector<float> left(smoke::maxBlock), right(smoke::maxBlock);
        float* channels[] = {left.data(), right.data()};
        whileSwitching(
            [&](int i) {
                e.call(vst2::effSetProgram, 0, i % presetCount);
                e->processReplacing(e.get(), channels, channels, smoke::maxBlock);
            },
            [&] {
                ASSERT_EQ(e.call(vst2::effEditOpen, 0, 0, parent.handle()), 1);
                for (int i = 0; i < 3; ++i)
                    e.call(vst2::effEditIdle);
                e.call(vst2::effEditClose);
            });
        e.call(vst2::effMainsChanged, 0, 0);
    }
}

#endif // ZARN_VST2_LIBRARY

#ifdef ZARN_VST3_LIBRARY

TEST(EditorOpensDuringSwitches, VST3)
{
    using namespace vst3test;
    editorhost::ParentWindow parent;
    if (!parent)
        GTEST_SKIP() << "needs a display";
    smoke::VST3Module module(ZARN_VST3_LIBRARY);
    IPluginFactory3* factory = module.factory();
    ASSERT_NE(factory, nullptr) << module.failure();
    for (int round = 0; round < rounds; ++round) {
        HostApplication application;
        Plugin plugin = Plugin::fromFactory(factory);
        ASSERT_TRUE(plugin);
        plugin.component->vtbl->initialize(plugin.component, application.context());
        plugin.setup(48000.0, smoke::maxBlock);
        plugin.component->vtbl->setActive(plugin.component, 1);
        plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        TestRunLoop loop;
        FrameWithRunLoop frame;
        frame.loop = &loop;
        whileSwitching(
            [&](int i) {
                ParameterChanges changes;
                changes.add(999, {{0, (double(i % presetCount) + 0.5) / presetCount}});
                AudioBlock block(2, 2, smoke::maxBlock);
                block.data.inputParameterChanges = &changes.face;
                plugin.process(block);
            },
            [&] {
                IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, kEditorViewName);
                ASSERT_NE(view, nullptr);
                view->vtbl->setFrame(view, &frame.face);
                EXPECT_EQ(view->vtbl->attached(view, parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
                for (int i = 0; i < 3; ++i)
                    loop.tick();
                EXPECT_EQ(view->vtbl->removed(view), kResultOk);
                view->vtbl->setFrame(view, nullptr);
                view->vtbl->release(view);
            });
        plugin.processor->vtbl->setProcessing(plugin.processor, 0);
        plugin.component->vtbl->setActive(plugin.component, 0);
        plugin.component->vtbl->terminate(plugin.component);
    }
}

#endif // ZARN_VST3_LIBRARY
