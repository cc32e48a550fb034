// The VST 3 adapter in-process, through its interface tables, with the recording test client:
// the reset decision, automation sampling, the allocation-free audio path with the real engine,
// the view and the host objects' references.
#include "core/errors.h"
#include "engine/zarn_client.h"
#include "formats/vst3/plugin_factory.h"
#include "formats/vst3/vst3_client.h"
#include "formats/vst3/vst3_module.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/vst3_test_host.h"
#include "tests/formats/vst3_test_instance.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace vst3test;
using testclient::ResetCall;

// The host's component handler set on the controller for a scope, taken back at its end, as a host
// does before it lets the handler go: once the plug-in has given back every reference it took (the
// notifier holds one for a call it is making).
class HandlerAttached {
public:
    HandlerAttached(Plugin& plugin, ComponentHandler& handler) : plugin_(plugin), handler_(handler)
    {
        plugin_.controller->vtbl->setComponentHandler(plugin_.controller, &handler.face);
    }
    ~HandlerAttached()
    {
        plugin_.controller->vtbl->setComponentHandler(plugin_.controller, nullptr);
        EXPECT_TRUE(editorhost::waitUntil([&] { return handler_.refs.load() == 1; })) << handler_.refs.load();
    }
    HandlerAttached(const HandlerAttached&) = delete;
    HandlerAttached& operator=(const HandlerAttached&) = delete;

private:
    Plugin& plugin_;
    ComponentHandler& handler_;
};

bool operator==(const ResetCall& a, const ResetCall& b)
{
    return a.sampleRate == b.sampleRate && a.maxFrames == b.maxFrames && a.numInputs == b.numInputs &&
           a.numOutputs == b.numOutputs;
}

} // namespace

TEST(VST3Client, ActivationResetsAndProcessingResetsOnlyForUnannouncedChanges)
{
    auto [client, plugin] = makeInstance();
    plugin.component->vtbl->initialize(plugin.component, nullptr);
    ASSERT_EQ(plugin.setup(48000.0, 256), kResultOk);
    EXPECT_TRUE(client->resets.empty()) << "set-up alone only stores";
    ASSERT_EQ(plugin.component->vtbl->setActive(plugin.component, 1), kResultOk);
    ASSERT_EQ(client->resets.size(), 1u);
    EXPECT_TRUE(client->resets[0] == (ResetCall{48000.0, 256, 2, 2}));
    plugin.processor->vtbl->setProcessing(plugin.processor, 1);

    AudioBlock stereo(2, 2, 256);
    plugin.process(stereo);
    plugin.process(stereo);
    EXPECT_EQ(client->resets.size(), 1u) << "the activation's reset serves the first blocks";

    plugin.processor->vtbl->setProcessing(plugin.processor, 0);
    plugin.processor->vtbl->setProcessing(plugin.processor, 1);
    plugin.process(stereo);
    EXPECT_EQ(client->resets.size(), 2u) << "a restart after audio clears the history";

    AudioBlock mono(1, 1, 256); // the host changes channels without a word
    plugin.process(mono);
    ASSERT_EQ(client->resets.size(), 3u);
    EXPECT_TRUE(client->resets[2] == (ResetCall{48000.0, 256, 1, 1}));
    ASSERT_EQ(plugin.setup(96000.0, 256), kResultOk); // set-up while active: taken at the next block
    plugin.process(mono);
    ASSERT_EQ(client->resets.size(), 4u);
    EXPECT_EQ(client->resets[3].sampleRate, 96000.0);
}

TEST(VST3Client, ProcessBeforeSetupResetsWithAPositiveSize)
{
    auto [client, plugin] = makeInstance();
    AudioBlock block(2, 2, 1300);
    ASSERT_EQ(plugin.process(block), kResultOk);
    ASSERT_EQ(client->resets.size(), 1u);
    EXPECT_EQ(client->resets[0].maxFrames, 512);
    ASSERT_EQ(client->renders.size(), 3u);
    EXPECT_EQ(client->renders[2].frames, 1300 - 1024);
}

TEST(VST3Client, BlocksLongerThanTheSetupArePiecedToThePreparedSize)
{
    auto [client, plugin] = makeInstance();
    plugin.start(44100.0, 64);
    AudioBlock block(2, 2, 200);
    ASSERT_EQ(plugin.process(block), kResultOk);
    ASSERT_EQ(client->renders.size(), 4u);
    for (const auto& render : client->renders)
        EXPECT_LE(render.frames, 64);
}

TEST(VST3Client, AutomationIsSampledOncePerChunk)
{
    struct Case {
        const char* name;
        int32_t frames;
        std::vector<std::pair<int32_t, double>> points;
        std::vector<double> expected; // at each chunk's start, then after the block
    };
    const double a = 0.2, b = 0.8, c = 0.25, v = 0.9;
    const std::vector<Case> cases = {
        {"two points", 1024, {{0, a}, {1000, b}}, {a, a + 0.512 * (b - a), b}},
        {"one point after the start", 512, {{300, v}}, {c + (v - c) / 301.0, v}},
        {"a point at offset 0", 512, {{0, v}}, {v, v}},
        {"no frames", 0, {{0, v}}, {v}},
        {"same offset twice", 1024, {{600, a}, {600, b}}, {c + (a - c) / 601.0, c + 513 * (a - c) / 601.0, b}},
    };
    for (const Case& test : cases) {
        auto [client, plugin] = makeInstance();
        plugin.start(44100.0, 1024);
        std::vector<double> seen;
        client->onRender = [&seen](testclient::TestClient& self, int32_t) {
            seen.push_back(self.parameter(3).currentNormalized());
        };
        ParameterChanges changes;
        changes.add(3, test.points);
        AudioBlock block(2, 2, test.frames);
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        seen.push_back(plugin.value(3));
        ASSERT_EQ(seen.size(), test.expected.size()) << test.name;
        for (size_t k = 0; k < seen.size(); ++k)
            EXPECT_NEAR(seen[k], test.expected[k], 1e-6) << test.name << ", slot " << k;
    }
}

// A switch, a mode and the preset selector do not ramp: each holds its value until its point and
// takes the point's from there, a chunk ending at the point; a point that repeats the value before it
// ends no chunk. A parameter flush, which has no frames, applies every point.
TEST(VST3Client, SteppedParametersStepAtTheirPoints)
{
    struct Case {
        const char* name;
        ParamID id;
        int32_t frames;
        std::vector<std::pair<int32_t, double>> points;
        // Each chunk's length and the value it plays, then 0 and the value after the call.
        std::vector<std::pair<int32_t, double>> expected;
    };
    const std::vector<Case> cases = {
        {"the selector at 900 of 1024", 999, 1024, {{900, 1.0}}, {{512, 0}, {388, 0}, {124, 2}, {0, 2}}},
        {"the selector at 1500 of 2048", 999, 2048, {{1500, 1.0}}, {{512, 0}, {512, 0}, {476, 0}, {512, 2}, {36, 2}, {0, 2}}},
        {"the selector twice", 999, 1024, {{100, 0.5}, {700, 1.0}}, {{100, 0}, {512, 1}, {88, 1}, {324, 2}, {0, 2}}},
        {"the mode at 900", 1, 1024, {{900, 1.0}}, {{512, 0.4}, {388, 0.4}, {124, 1.0}, {0, 1.0}}},
        {"the switch off at 300", 0, 512, {{0, 1.0}, {300, 0.0}}, {{300, 1.0}, {212, 0.0}, {0, 0.0}}},
        {"a point that repeats the value", 1, 1024, {{0, 0.4}, {300, 0.4}, {900, 0.0}}, {{512, 0.4}, {388, 0.4}, {124, 0.0}, {0, 0.0}}},
        {"the switch in a parameter flush", 0, 0, {{0, 1.0}, {10, 0.0}}, {{0, 0.0}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto [client, plugin] = makeInstance();
        plugin.start(44100.0, 2048);
        std::vector<std::pair<int32_t, double>> played;
        const auto playing = [&](testclient::TestClient& self, int32_t frames) {
            const double value = test.id == 999 ? self.presetBank().currentIndex()
                                                : self.parameter(static_cast<int32_t>(test.id)).currentNormalized();
            played.emplace_back(frames, value);
        };
        client->onRender = playing;
        ParameterChanges changes;
        changes.add(test.id, test.points);
        AudioBlock block(2, 2, test.frames);
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        client->onRender = nullptr;
        playing(*client, 0);
        ASSERT_EQ(played.size(), test.expected.size());
        for (size_t k = 0; k < played.size(); ++k) {
            EXPECT_EQ(played[k].first, test.expected[k].first) << "chunk " << k;
            EXPECT_NEAR(played[k].second, test.expected[k].second, 1e-6) << "chunk " << k;
        }
    }
}

TEST(VST3Client, AutomationOfBypassAndPresetAndNaNPoints)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ParameterChanges changes;
    changes.add(998, {{0, 1.0}});
    changes.add(999, {{0, 1.0}});
    changes.add(4, {{0, std::nan("")}});
    AudioBlock block(2, 2, 64);
    block.data.inputParameterChanges = &changes.face;
    const double before = plugin.value(4);
    ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_EQ(plugin.value(998), 1.0);
    EXPECT_EQ(client->presetBank().currentIndex(), 2);
    EXPECT_EQ(plugin.value(4), before) << "a NaN point changes nothing";

    // Nor do infinite points, on the bypass and the preset selector either.
    ParameterChanges infinite;
    infinite.add(998, {{0, -HUGE_VAL}});
    infinite.add(999, {{0, -HUGE_VAL}});
    infinite.add(4, {{0, HUGE_VAL}});
    block.data.inputParameterChanges = &infinite.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_EQ(plugin.value(998), 1.0);
    EXPECT_EQ(client->presetBank().currentIndex(), 2);
    EXPECT_EQ(plugin.value(4), before);
}

TEST(VST3Client, SteadyProcessingWithTheEngineAllocatesNothing)
{
    Plugin plugin(norix::createVST3Client(norix::makeClient<zarn::ZarnClient>())->processorFace());
    plugin.start(48000.0, 512);
    AudioBlock block(2, 2, 512);
    testkit::fillSine(block.in[0].data(), 512, 0, 0, 0.05, 0.3f);
    block.in[1] = block.in[0];
    ParameterChanges changes;
    changes.add(3, {{0, 0.1}, {500, 0.9}});
    changes.add(998, {{100, 1.0}});
    block.data.inputParameterChanges = &changes.face;
    AudioBlock odd(2, 2, 100); // shorter blocks than announced are no change of set-up
    ASSERT_EQ(plugin.process(block), kResultOk);
    testkit::AllocationTrap trap;
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(plugin.process(block), kResultOk);
    block.data.inputParameterChanges = nullptr;
    plugin.set(998, 0.0);
    ASSERT_EQ(plugin.process(odd), kResultOk);
    ASSERT_EQ(plugin.process(block), kResultOk);
}

TEST(VST3Client, InitializeReadsTheHostAndKeepsOneReference)
{
    auto [client, plugin] = makeInstance();
    HostApplication host;
    host.name = u"Live 11";
    ASSERT_EQ(plugin.component->vtbl->initialize(plugin.component, host.context()), kResultOk);
    ASSERT_EQ(plugin.controller->vtbl->initialize(plugin.controller, host.context()), kResultOk);
    EXPECT_EQ(host.refs, 2) << "one reference held, whoever initialises";
    EXPECT_EQ(client->hostApplication(), norix::HostKind::live);
    client->parameter(0).markNotAutomatable();
    ParameterInfo info{};
    plugin.controller->vtbl->getParameterInfo(plugin.controller, 2, &info);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate) << "that host automates every parameter";
    plugin.component->vtbl->terminate(plugin.component);
    EXPECT_EQ(host.refs, 1);
}

TEST(VST3Client, ComponentHandlerIsHeldOnceAndReleased)
{
    ComponentHandler handler;
    {
        auto [client, plugin] = makeInstance();
        IEditController* e = plugin.controller;
        EXPECT_EQ(e->vtbl->setComponentHandler(e, &handler.face), kResultOk);
        EXPECT_EQ(e->vtbl->setComponentHandler(e, &handler.face), kResultOk);
        EXPECT_EQ(handler.refs, 2);
        client->parameter(3).openEditGesture();
        client->parameter(3).closeEditGesture();
        plugin.component->vtbl->initialize(plugin.component, nullptr);
        plugin.setup(44100.0, 512);
        plugin.setup(44100.0, 512);
    }
    EXPECT_EQ(handler.refs, 1) << "released with the instance";
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 3", "end 3", "restart 8"}));
}

TEST(VST3Client, ViewOpensTheEditorAndNeverDangles)
{
    auto [client, plugin] = makeInstance();
    IEditController* e = plugin.controller;
    EXPECT_EQ(e->vtbl->createView(e, "other"), nullptr);
    EXPECT_EQ(e->vtbl->createView(e, nullptr), nullptr);
    IPlugView* view = e->vtbl->createView(e, "editor");
    ASSERT_NE(view, nullptr);
#ifdef _WIN32
    const char* native = "HWND";
#else
    const char* native = "X11EmbedWindowID";
#endif
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, native), kResultOk);
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, "NSView"), kResultFalse);
    EXPECT_EQ(view->vtbl->attached(view, nullptr, "NSView"), kResultFalse);
    ViewRect rect{};
    ASSERT_EQ(view->vtbl->getSize(view, &rect), kResultOk);
    EXPECT_EQ(rect.right, 900);
    EXPECT_EQ(view->vtbl->onSize(view, &rect), kResultFalse) << "no window to resize yet";
    PlugFrame frame;
    EXPECT_FALSE(client->requestEditorResize(10, 10)) << "no frame yet";
    view->vtbl->setFrame(view, &frame.face);
    ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(7), native), kResultOk);
    rect = {0, 0, 640, 400};
    EXPECT_EQ(view->vtbl->onSize(view, &rect), kResultOk);
    frame.answer = kResultFalse;
    EXPECT_FALSE(client->requestEditorResize(500, 300));
    EXPECT_EQ(frame.calls, std::vector<std::string>{"resize 500x300"});

    // The host drops the instance first: the view still reaches a live owner.
    plugin = Plugin();
    EXPECT_EQ(view->vtbl->getSize(view, &rect), kResultOk);
    EXPECT_EQ(rect.right, 640);
    // Then the view, without `removed`: it closes the window and lets the owner go.
    EXPECT_EQ(view->vtbl->release(view), 0u);
}

TEST(VST3Client, RemovedForgetsTheFrame)
{
    auto [client, plugin] = makeInstance();
    IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, "editor");
    ASSERT_NE(view, nullptr);
    PlugFrame frame;
    view->vtbl->setFrame(view, &frame.face);
    EXPECT_TRUE(client->requestEditorResize(300, 200));
    view->vtbl->removed(view);
    EXPECT_FALSE(client->requestEditorResize(300, 200));
    EXPECT_EQ(frame.calls.size(), 1u);
    view->vtbl->release(view);
}

TEST(VST3Client, AViewAttachedAgainAfterRemovedIsDrivenEachTime)
{
    auto [client, plugin] = makeInstance();
    IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, "editor");
    ASSERT_NE(view, nullptr);
#ifdef _WIN32
    const char* native = "HWND";
#else
    const char* native = "X11EmbedWindowID";
#endif
    TestRunLoop loop;
    FrameWithRunLoop frame;
    frame.loop = &loop;
    view->vtbl->setFrame(view, &frame.face); // once: hosts need not give it again
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(7), native), kResultOk) << round;
#ifndef _WIN32
        const auto idles = [&] { return std::count(client->editorLog.begin(), client->editorLog.end(), "idle"); };
        ASSERT_NE(loop.timer, nullptr) << "attach " << round << " is driven by the host's run loop";
        const auto before = idles();
        loop.tick();
        EXPECT_EQ(idles(), before + 1) << round;
#endif
        EXPECT_TRUE(client->requestEditorResize(300, 200)) << "the frame is back with the window, " << round;
        ASSERT_EQ(view->vtbl->removed(view), kResultOk);
        EXPECT_EQ(loop.timer, nullptr);
        EXPECT_FALSE(client->requestEditorResize(300, 200)) << "no window, no resize";
    }
    view->vtbl->release(view);
}

TEST(VST3Client, APresetChosenInTheProcessCallIsToldOnTheHostsRunLoop)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, "editor");
    ASSERT_NE(view, nullptr);
    TestRunLoop loop;
    FrameWithRunLoop frame;
    frame.loop = &loop;
    view->vtbl->setFrame(view, &frame.face);
#ifdef _WIN32
    ASSERT_EQ(view->vtbl->attached(view, nullptr, "HWND"), kResultOk);
#else
    ASSERT_EQ(view->vtbl->attached(view, nullptr, "X11EmbedWindowID"), kResultOk);
#endif
    ParameterChanges changes;
    changes.add(999, {{0, 0.5}});
    AudioBlock block(2, 2, 64);
    block.data.inputParameterChanges = &changes.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_EQ(client->presetBank().currentIndex(), 1) << "the test client's three presets: int(3 x 0.5)";
    EXPECT_TRUE(handler.calls.empty());
#ifndef _WIN32
    loop.tick();
    EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 4"});
    loop.tick();
    EXPECT_EQ(handler.calls.size(), 1u);
#endif
    view->vtbl->removed(view);
    view->vtbl->release(view);
}

namespace {

#ifdef _WIN32
// The host's window for the views of these tests: one for all (wine takes seconds to destroy one).
void* hostWindow()
{
    static editorhost::ParentWindow parent;
    return parent.handle();
}
#endif

// The editor's view attached to the host's window, with the view's timer fired by hand: on Linux a
// turn of the frame's run loop, on Windows the UI thread's messages pumped until a timer message.
struct TickingView {
    TestRunLoop loop;
    FrameWithRunLoop frame;
    IPlugView* view = nullptr;

    explicit TickingView(Plugin& plugin) : view(plugin.controller->vtbl->createView(plugin.controller, "editor"))
    {
        frame.loop = &loop;
        view->vtbl->setFrame(view, &frame.face);
#ifdef _WIN32
        view->vtbl->attached(view, hostWindow(), "HWND");
#else
        view->vtbl->attached(view, nullptr, "X11EmbedWindowID");
#endif
    }
    ~TickingView()
    {
        view->vtbl->removed(view);
        view->vtbl->release(view);
    }
    void tick()
    {
#ifdef _WIN32
        // The controller's notifier is a timer of this thread too: three timer messages hold one of
        // the view's.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(editorhost::pumpUntilTimerMessage(2000)) << "the view's timer fires on the UI thread";
#else
        loop.tick();
#endif
    }
};

// The notifier stops watching, or three of its turns pass: it takes no more turns for now. The call
// its last turn claimed may still be on its way (the shared thread stops watching before it makes
// the call): a test that counts the calls waits for them.
void settle(Plugin& plugin, const testkit::Deadline& deadline = testkit::Deadline(std::chrono::seconds(10)))
{
    const auto& vst3 = norix::ownerOf<norix::VST3Client>(plugin.processor);
    const uint64_t target = vst3.notifierTurns() + 3;
    EXPECT_TRUE(editorhost::waitUntil(deadline, [&] { return !vst3.notifierWatches() || vst3.notifierTurns() >= target; }))
        << "the notifier turns";
}

} // namespace

TEST(VST3Client, NoHostCallsBackIntoTheHostAndAPresetIsToldLater)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    MemoryStream saved(plugin.state());

    handler.asHostCall([&] {
        ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
        for (ParamID id : {998u, 999u, 0u, 3u})
            plugin.value(id);
        ASSERT_EQ(plugin.restore(saved), kResultOk);
        ASSERT_EQ(plugin.set(999, 1.0), kResultOk);
    });
    EXPECT_EQ(client->presetBank().currentIndex(), 2);

    // Without a view the notifier tells the host once a call of its has returned, never from inside
    // one: the last switch after the last call, the first one possibly between two calls.
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() > 0; }));
    settle(plugin);
    const std::vector<std::string> told = handler.snapshot();
    EXPECT_TRUE(told == std::vector<std::string>(1, "restart 4") || told == std::vector<std::string>(2, "restart 4"))
        << told.size() << " calls";
    EXPECT_TRUE(handler.reentered.empty()) << handler.reentered.front();
    ParameterChanges none;
    processReportingInto(plugin, none);
    EXPECT_TRUE(none.queues.empty()) << "told once, not again as output changes";
}

namespace {

// A stream whose first write waits until the test lets it go: a host call held in progress.
struct HeldStream {
    IBStream face{&table};
    std::atomic<bool> entered{false}, released{false};

    static tresult VST3_CALL write(IBStream* f, void*, int32_t count, int32_t* done)
    {
        auto& s = objectOf<HeldStream>(f);
        s.entered = true;
        while (!s.released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done)
            *done = count;
        return kResultOk;
    }
    static tresult VST3_CALL none(IBStream*, void*, int32_t, int32_t*) { return kResultFalse; }
    static tresult VST3_CALL seek(IBStream*, int64_t, int32_t, int64_t*) { return kResultFalse; }
    static tresult VST3_CALL tell(IBStream*, int64_t*) { return kResultFalse; }
    static tresult VST3_CALL query(IBStream*, const char*, void** obj)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    static uint32_t VST3_CALL refs(IBStream*) { return 1; }
    static constexpr IBStreamVtbl table = {query, refs, refs, none, write, seek, tell};
};

} // namespace

// The notifier waits while the host is inside one of its calls into the plug-in (here getState on
// another thread, as a host saving its session while the user picks a preset).
TEST(VST3Client, TheNotifierWaitsUntilNoHostCallIsInProgress)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    HeldStream stream;
    std::thread saving([&] { plugin.component->vtbl->getState(plugin.component, &stream.face); });
    ASSERT_TRUE(editorhost::waitUntil([&] { return stream.entered.load(); }));
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    settle(plugin);
    settle(plugin);
    EXPECT_EQ(handler.restarts.load(), 0) << "told while the host's getState was still running";
    stream.released = true;
    saving.join();
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() == 1; }));
}

#ifndef _WIN32 // there the notifier is the UI thread's timer
// The host hears of a choice as soon as its last call into the plug-in has ended, not at the
// notifier's next period: here a getState on another thread ends right after a turn that found it
// in progress, so a tell left to the period would come 25 ms later (the bound is half of that).
TEST(VST3Client, TheHostHearsOfAChoiceAsSoonAsItsLastCallEnds)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    const auto& vst3 = norix::ownerOf<norix::VST3Client>(plugin.processor);
    std::vector<double> delaysMs;
    for (int round = 0; round < 5; ++round) {
        HeldStream stream;
        std::thread saving([&] { plugin.component->vtbl->getState(plugin.component, &stream.face); });
        ASSERT_TRUE(editorhost::waitUntil([&] { return stream.entered.load(); }));
        const int restarts = handler.restarts.load();
        ASSERT_EQ(plugin.set(999, round % 2 == 0 ? 1.0 : 0.0), kResultOk);
        const uint64_t turns = vst3.notifierTurns();
        ASSERT_TRUE(editorhost::waitUntil([&] { return vst3.notifierTurns() > turns; }));
        stream.released = true;
        const auto ended = std::chrono::steady_clock::now();
        saving.join();
        ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() > restarts; })) << "never told";
        delaysMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ended).count());
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    EXPECT_LT(delaysMs[2], norix::ControllerNotifier::periodMs / 2.0) << "the median of five tells, in ms";
}
#endif

// However a switch is told, it is told once: a ticking view, the notifier without a view, the
// output changes where no notifier runs (before initialize or after terminate), a view that closes
// with the switch untold, and two views of which one closes.
TEST(VST3Client, EachPresetSwitchIsToldExactlyOnceWhicheverWayTellsIt)
{
    enum class Way { tick, notifier, outputChanges, viewClosesFirst, oneOfTwoViewsCloses };
    const testkit::Deadline deadline(std::chrono::seconds(30));
    for (const Way way :
         {Way::tick, Way::notifier, Way::outputChanges, Way::viewClosesFirst, Way::oneOfTwoViewsCloses}) {
        SCOPED_TRACE(static_cast<int>(way));
        auto [client, plugin] = makeInstance();
        plugin.start();
        if (way == Way::outputChanges)
            plugin.component->vtbl->terminate(plugin.component); // no notifier any more
        ComponentHandler handler;
        std::optional<HandlerAttached> attached;
        attached.emplace(plugin, handler);
        std::unique_ptr<TickingView> view, second;
        if (way == Way::tick || way == Way::viewClosesFirst || way == Way::oneOfTwoViewsCloses)
            view = std::make_unique<TickingView>(plugin);
        if (way == Way::oneOfTwoViewsCloses)
            second = std::make_unique<TickingView>(plugin);

        const auto settleNotifier = [&] {
            if (way != Way::outputChanges)
                settle(plugin, deadline);
        };
        handler.asHostCall([&] { ASSERT_EQ(plugin.set(999, 0.5), kResultOk); });
        int told = 0;
        const auto processAndCount = [&] {
            ParameterChanges out;
            processReportingInto(plugin, out);
            if (!out.queues.empty()) {
                expectEveryValueReported(plugin, out, client->parameterCount());
                ++told;
            }
        };
        processAndCount();
        if (way == Way::oneOfTwoViewsCloses) {
            second.reset();
            settleNotifier();
#ifndef _WIN32 // there the messages pumped meanwhile fire the remaining view's timer too
            EXPECT_EQ(handler.restarts.load(), 0) << "the view that still ticks tells it";
#endif
        }
        if (way == Way::viewClosesFirst)
            view.reset();
        if (view) {
            view->tick();
            view->tick();
        }
        settleNotifier();
        processAndCount();
        view.reset();
        settleNotifier();
        processAndCount();
        // The notifier's call comes after its turn; once the host has taken its handler back and the
        // notifier has given back its reference, no call is on its way any more.
        EXPECT_TRUE(editorhost::waitUntil(deadline, [&] { return told + handler.restarts.load() > 0; })) << "never told";
        attached.reset();
        EXPECT_EQ(told + handler.restarts.load(), 1);
        EXPECT_EQ(told, way == Way::outputChanges ? 1 : 0);
        EXPECT_TRUE(handler.reentered.empty());
    }
}

// A switch made while the host has set no handler yet waits for one, and is told once one is set
// (with or without a view ticking meanwhile), never as told to nobody.
TEST(VST3Client, ASwitchBeforeAHandlerIsToldOnceOneIsSet)
{
    for (const bool withView : {false, true}) {
        SCOPED_TRACE(withView);
        auto [client, plugin] = makeInstance();
        plugin.start();
        std::unique_ptr<TickingView> view;
        if (withView)
            view = std::make_unique<TickingView>(plugin);
        ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
        if (view) {
            view->tick();
            view->tick();
        }
        settle(plugin);
        ComponentHandler handler;
        const HandlerAttached attached(plugin, handler);
        if (view) {
            view->tick();
            view->tick();
        }
        ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() > 0; }));
        settle(plugin);
        ParameterChanges out;
        processReportingInto(plugin, out);
        EXPECT_TRUE(out.queues.empty());
        EXPECT_EQ(handler.snapshot(), std::vector<std::string>{"restart 4"});
        view.reset();
    }
}

#ifdef _WIN32
// The controller's thread timer fires only while its thread runs a message loop: where it runs
// none, the process call takes the switch over once half a second of audio passed.
TEST(VST3Client, ASwitchHeldByATimerThatCannotFireGoesWithTheProcessCall)
{
    auto [client, plugin] = makeInstance();
    plugin.start(48000.0, 512);
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    int told = 0;
    for (int block = 0; block < 100; ++block) { // about a second of audio, no message pumped
        ParameterChanges out;
        AudioBlock audio(2, 2, 512);
        audio.data.outputParameterChanges = &out.face;
        ASSERT_EQ(plugin.process(audio), kResultOk);
        told += out.queues.empty() ? 0 : 1;
    }
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(handler.calls.empty());
}
#else
namespace {

// A component handler that offers the host's run loop.
struct HandlerWithRunLoop : ComponentHandler {
    TestRunLoop* loop = nullptr;
    HandlerWithRunLoop() { face.vtbl = &loopTable; }
    static tresult VST3_CALL query(IComponentHandler* f, const char* iid, void** obj)
    {
        if (IRunLoop_iid.matches(iid)) {
            *obj = &static_cast<HandlerWithRunLoop&>(objectOf<ComponentHandler>(f)).loop->face;
            return kResultOk;
        }
        return Counted<ComponentHandler, IComponentHandler>::query(f, iid, obj);
    }
    static constexpr IComponentHandlerVtbl loopTable = {
        query, Counted<ComponentHandler, IComponentHandler>::addRef, Counted<ComponentHandler, IComponentHandler>::release,
        beginEdit, performEdit, endEdit, restartComponent};
};

} // namespace

// Where the host offers its run loop (in the context given to initialize, or through its handler),
// the switch is told at that loop's timer, on the host's thread, and the shared notifier never
// watches: no thread of ours is needed. Nor does the process call take the switch first.
TEST(VST3Client, AHostsRunLoopTellsTheSwitchesAndNoThreadOfOursDoes)
{
    for (const bool fromContext : {true, false}) {
        SCOPED_TRACE(fromContext);
        TestRunLoop loop;
        ContextWithRunLoop context;
        context.loop = &loop;
        HandlerWithRunLoop handler;
        handler.loop = &loop;
        auto [client, plugin] = makeInstance();
        plugin.start(44100.0, 512, fromContext ? &context.face : nullptr);
        const HandlerAttached attached(plugin, handler);
        ASSERT_NE(loop.timer, nullptr) << "no timer on the host's run loop";
        EXPECT_EQ(loop.registrations, 1);
        const auto& vst3 = norix::ownerOf<norix::VST3Client>(plugin.processor);

        handler.asHostCall([&] { ASSERT_EQ(plugin.set(999, 0.5), kResultOk); });
        ParameterChanges out;
        processReportingInto(plugin, out);
        EXPECT_TRUE(out.queues.empty()) << "the run loop's timer tells it";
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a notifier thread would tell meanwhile
        EXPECT_EQ(handler.restarts.load(), 0);
        loop.tick();
        loop.tick();
        EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 4"});
        EXPECT_TRUE(handler.reentered.empty());
        EXPECT_GT(vst3.notifierTurns(), 0u);
        plugin.component->vtbl->terminate(plugin.component);
        EXPECT_EQ(loop.timer, nullptr) << "the timer outlives terminate";
    }
}
#endif

// A state the host set itself is not told back: the host reads the values after its setState, and a
// restart would mark its unchanged session as modified. Nor does opening the editor tell anything.
TEST(VST3Client, NothingIsToldOfTheHostsOwnStateNorAtAViewsFirstTicks)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    MemoryStream saved(plugin.state());
    saved.bytes[1] = 1; // bypassed: a value that changes

    handler.asHostCall([&] { ASSERT_EQ(plugin.restore(saved), kResultOk); });
    EXPECT_EQ(plugin.value(998), 1.0);
    settle(plugin);
    {
        TickingView view(plugin);
        view.tick();
        view.tick();
    }
    settle(plugin);
    ParameterChanges out;
    processReportingInto(plugin, out);
    EXPECT_TRUE(out.queues.empty());
    EXPECT_TRUE(handler.snapshot().empty());
}

TEST(VST3Client, WithAViewTheHostHearsOfAPresetAtTheRunLoopsTick)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    {
        TickingView view(plugin);
        handler.asHostCall([&] { ASSERT_EQ(plugin.set(999, 0.5), kResultOk); });
        ParameterChanges out;
        processReportingInto(plugin, out);
        EXPECT_TRUE(out.queues.empty()) << "the tick tells; values taken first would leave nothing to re-read";
        view.tick();
        view.tick();
        EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 4"});

        // While audio runs too, a choice is told at the next tick: no process call is awaited.
        handler.asHostCall([&] { ASSERT_EQ(plugin.set(999, 0.0), kResultOk); });
        view.tick();
        EXPECT_EQ(handler.restarts.load(), 2);
        ParameterChanges confirmation;
        confirmation.add(999, {{0, 0.0}});
        processReportingInto(plugin, out, &confirmation);
        view.tick();
        EXPECT_EQ(handler.restarts.load(), 2);

        // A switch the view closes before telling is the notifier's.
        ASSERT_EQ(plugin.set(999, 1.0), kResultOk);
    }
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() == 3; }));
    EXPECT_TRUE(handler.reentered.empty());
}

#ifndef _WIN32
namespace {

// A component handler whose first restartComponent waits until the test releases it; counts the calls
// and the most of them in progress at once.
struct HeldFirstRestart : ScriptedHandler<HeldFirstRestart> {
    IComponentHandler face{&scriptedTable<HeldFirstRestart>};
    std::atomic<int32_t> refs{1};
    std::atomic<int> count{0}, inside{0}, most{0};
    std::atomic<bool> released{false};

    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t)
    {
        HeldFirstRestart& self = of(f);
        const int now = ++self.inside;
        self.most = std::max(self.most.load(), now);
        if (++self.count == 1) {
            while (!self.released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        --self.inside;
        return kResultOk;
    }
};

} // namespace

// One tell at a time: a view's tick finds the notifier's tell still inside the host and leaves the
// next switch for a later tick.
TEST(VST3Client, AViewsTickTellsNothingWhileATellIsInProgress)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    HeldFirstRestart handler;
    ASSERT_EQ(plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face), kResultOk);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.count.load() == 1; })) << "never told";
    {
        TickingView view(plugin);
        ASSERT_EQ(plugin.set(999, 1.0), kResultOk);
        view.tick();
        view.tick();
        EXPECT_EQ(handler.count.load(), 1) << "told while another tell was in progress";
        handler.released = true;
        EXPECT_TRUE(editorhost::waitUntil([&] {
            view.tick();
            return handler.count.load() == 2;
        })) << "the second switch is never told";
    }
    EXPECT_EQ(handler.most.load(), 1);
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    EXPECT_TRUE(editorhost::waitUntil([&] { return handler.refs.load() == 1; })) << "the notifier's call outlives the host";
}
#endif

TEST(VST3Client, APresetDeferredWhileTheBankIsHeldLandsAndIsToldOnce)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    TickingView view(plugin);
    ParameterChanges changes;
    changes.add(999, {{0, 1.0}});
    AudioBlock block(2, 2, 64);
    block.data.inputParameterChanges = &changes.face;
    {
        norix::BankAccess held = client->presetBank().waitForAccess(); // the UI side saving state
        ASSERT_EQ(plugin.process(block), kResultOk);
        EXPECT_EQ(client->presetBank().currentIndex(), 0) << "the audio thread never waits for the bank";
    }
    AudioBlock empty(2, 2, 0);
    ASSERT_EQ(plugin.process(empty), kResultOk);
    EXPECT_EQ(client->presetBank().currentIndex(), 2);
    EXPECT_DOUBLE_EQ(plugin.value(999), 1.0);
    EXPECT_TRUE(handler.calls.empty());
    view.tick();
    view.tick();
    EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 4"});
}

#ifdef _WIN32
TEST(VST3Client, NoTimerOutlivesTheViewOnWindows)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    plugin.component->vtbl->terminate(plugin.component); // the controller's own timer stops
    ComponentHandler handler;
    const HandlerAttached attached(plugin, handler);
    for (const bool removedFirst : {true, false}) {
        IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, "editor");
        ASSERT_EQ(view->vtbl->attached(view, hostWindow(), "HWND"), kResultOk);
        ASSERT_TRUE(editorhost::pumpUntilTimerMessage(2000)) << removedFirst;
        handler.calls.clear(); // the first round's switch, never re-read by the host yet, is told here
        if (removedFirst)
            view->vtbl->removed(view);
        view->vtbl->release(view);
        // A switch that a timer left behind would tell, through the freed view.
        ASSERT_EQ(plugin.set(999, removedFirst ? 0.5 : 1.0), kResultOk);
        EXPECT_FALSE(editorhost::pumpUntilTimerMessage(100)) << removedFirst;
        EXPECT_TRUE(handler.calls.empty()) << removedFirst;
    }
}
#endif

TEST(VST3Client, ReleasingAnAttachedViewClosesItsWindow)
{
    auto [client, plugin] = makeInstance();
    IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, "editor");
    ASSERT_NE(view, nullptr);
#ifdef _WIN32
    ASSERT_EQ(view->vtbl->attached(view, nullptr, "HWND"), kResultOk);
#else
    ASSERT_EQ(view->vtbl->attached(view, nullptr, "X11EmbedWindowID"), kResultOk);
#endif
    EXPECT_EQ(view->vtbl->release(view), 0u); // no setFrame, no removed
    ASSERT_FALSE(client->editorLog.empty());
    EXPECT_EQ(client->editorLog.back(), "close");
}

namespace {

vst3::FUnknown* createNothing(void*)
{
    return nullptr;
}

int makerCalls = 0;
std::unique_ptr<norix::Client> failingSecondMaker()
{
    if (++makerCalls > 1)
        throw norix::OutOfMemoryError();
    return norix::makeClient<lv2test::Lv2TestClient>();
}

} // namespace

TEST(VST3Factory, ClassTableGrowsByTenAndKeepsFullWidthNames)
{
    auto* factory = new norix::PluginFactory(PFactoryInfo{});
    PClassInfo2 record{};
    std::memset(record.name, 'n', sizeof record.name); // 64 characters, no terminator
    for (int i = 0; i < 11; ++i) {
        record.cid[0] = static_cast<uint8_t>(i);
        ASSERT_TRUE(factory->addExtendedClass(record, createNothing, nullptr));
    }
    EXPECT_EQ(factory->classCapacity(), 20u);
    EXPECT_FALSE(factory->addExtendedClass(record, nullptr, nullptr));
    PClassInfoW wide{};
    ASSERT_EQ(factory->copyWideClassInfo(10, &wide), kResultOk);
    EXPECT_EQ(wide.name[63], u'n');
    void* obj = &wide;
    EXPECT_NE(factory->instantiateClass(reinterpret_cast<const char*>(record.cid), IComponent_iid.data(), &obj),
              kResultOk);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory->releaseRef(), 0u);
}

TEST(VST3Factory, OutOfMemoryInCreationGivesNoObject)
{
    makerCalls = 0;
    IPluginFactory3* factory = norix::acquireVST3Factory(failingSecondMaker);
    ASSERT_NE(factory, nullptr);
    PClassInfo2 record{};
    ASSERT_EQ(factory->vtbl->getClassInfo2(factory, 0, &record), kResultOk);
    void* obj = &record;
    EXPECT_NE(factory->vtbl->createInstance(factory, reinterpret_cast<const char*>(record.cid),
                                            IComponent_iid.data(), &obj),
              kResultOk);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory->vtbl->release(factory), 0u);
}

TEST(VST3Factory, DescriptionFallbacksAndCategories)
{
    norix::PluginDescription description;
    description.vendorName = "V";
    const PFactoryInfo none = norix::factoryInfoFor(description);
    EXPECT_STREQ(none.url, norix::fallbackHomepage);
    EXPECT_STREQ(none.email, norix::fallbackEmail);
    description.homepageUrl = "";
    EXPECT_STREQ(norix::factoryInfoFor(description).url, "") << "an empty home page stays empty";
    EXPECT_STREQ(norix::subCategoriesFor(norix::EffectCategory::reverb), "Fx|Reverb");
    EXPECT_STREQ(norix::subCategoriesFor(static_cast<norix::EffectCategory>(12)), "Instrument|Synth");
}

TEST(VST3Client, SetParamNormalizedRefusesValuesThatAreNoNumber)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ASSERT_EQ(plugin.set(998, 1.0), kResultOk);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    ASSERT_EQ(plugin.set(4, 0.75), kResultOk);
    const int32_t preset = client->presetBank().currentIndex();
    for (ParamID id : {ParamID(4), ParamID(0), ParamID(998), ParamID(999)}) {
        const double before = plugin.value(id);
        for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            EXPECT_EQ(plugin.set(id, bad), kInvalidArgument) << "id " << id << ", value " << bad;
            EXPECT_EQ(plugin.value(id), before) << "id " << id << ", value " << bad;
        }
    }
    EXPECT_EQ(client->presetBank().currentIndex(), preset);
}
