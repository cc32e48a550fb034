// The built VST 3 library itself (Zarn.so, or the Windows Zarn.vst3 under wine), loaded the way a
// host loads it and driven only through its exports by the test host of vst3_test_host.h.
#include "platform/module.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/vst3_library_fixture.h"
#include "tests/testkit/audio_thread_probe.h"
#include "tests/testkit/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <random>
#include <thread>

#ifndef _WIN32
#include "tests/testkit/process_threads.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#endif

#ifdef ZARN_VST3_LIBRARY

namespace {

using namespace vst3test;

// A sine in every channel at its global frame position, so blocks join seamlessly.
void fillSine(AudioBlock& block, int64_t start)
{
    for (size_t c = 0; c < block.in.size(); ++c)
        testkit::fillSine(block.in[c].data(), block.in[c].size(), start, c);
}

} // namespace

TEST_F(VST3Library, ExportsTheFactoryAndTheModuleHooksOnly)
{
    std::vector<const char*> hooks = {"InitDll", "ExitDll", "bundleEntry", "bundleExit"};
#ifdef _WIN32
    EXPECT_EQ(hook("ModuleEntry"), nullptr) << "Windows hosts use InitDll";
#else
    hooks.push_back("ModuleEntry");
    hooks.push_back("ModuleExit");
#endif
    for (const char* name : hooks)
        ASSERT_NE(hook(name), nullptr) << name;
    // Every entry, then every exit (an exit with no entry before it too), twice: each answers true.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < hooks.size(); i += 2)
            EXPECT_TRUE(hook(hooks[i])()) << hooks[i];
        for (size_t i = hooks.size(); i > 0; i -= 2)
            EXPECT_TRUE(hook(hooks[i - 1])()) << hooks[i - 1];
    }
    EXPECT_TRUE(hook("bundleExit")());
    EXPECT_EQ(norix::platform::findSymbol(library, "acquireVST3Factory"), nullptr) << "nothing else is exported";
    EXPECT_EQ(norix::platform::findSymbol(library, "lv2_descriptor"), nullptr);
}

#ifndef _WIN32
namespace {

// A component handler whose first restartComponent stays inside the host until the test lets it go
// (at most 10 s), as a host whose handler waits for its UI thread while that thread unloads the module.
// It notes the thread that called it, by the id /proc/self/task lists it under.
struct BlockingHandler : ScriptedHandler<BlockingHandler> {
    IComponentHandler face{&scriptedTable<BlockingHandler>};
    std::atomic<int32_t> refs{1};
    std::atomic<pid_t> caller{0};
    std::atomic<bool> letGo{false}, left{false};

    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t)
    {
        BlockingHandler& self = of(f);
        pid_t none = 0;
        if (self.caller.compare_exchange_strong(none, static_cast<pid_t>(syscall(SYS_gettid))))
            editorhost::waitUntil([&] { return self.letGo.load(); });
        self.left = true;
        return kResultOk;
    }
};

// Whether the library is loaded in this process, by any handle or hold.
bool vst3LibraryLoaded()
{
    void* handle = dlopen(ZARN_VST3_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    norix::platform::closeLibrary(handle);
    return handle != nullptr;
}

} // namespace

// A host that loads the library twice gets one module: the first user's exit leaves the notices of
// the other user's controllers alone.
TEST_F(VST3Library, OneUserLeavingTheModuleLeavesAnothersNotices)
{
    const HookExport entry = hook("ModuleEntry"), exit = hook("ModuleExit");
    ASSERT_TRUE(entry());
    ASSERT_TRUE(entry());
    ComponentHandler handler;
    Plugin plugin = started();
    ASSERT_TRUE(plugin);
    plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    EXPECT_TRUE(exit()); // before the notifier's turn has come
    EXPECT_TRUE(handler.waitForCalls(1)) << "the switch of the module's other user was never told";
    EXPECT_EQ(handler.snapshot(), std::vector<std::string>{"restart 4"});
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    plugin = Plugin();
    EXPECT_TRUE(editorhost::waitUntil([&] { return handler.refs.load() == 1; })) << "the notifier's call is over";
    EXPECT_TRUE(exit());
}

// The module's last exit finds the notifier inside a host call that does not return within its bound,
// and the host then unloads the library: the notifier's thread comes back into code that is still
// there (the library stays loaded while it lives) and ends.
TEST_F(VST3Library, ANotifierLeftInsideTheHostKeepsTheLibraryItRuns)
{
    // The library as a host first loads it, whatever ran before: the last exit (no entry is open)
    // stops a notifier thread an earlier test left asleep in it, and with that thread's hold gone
    // the library unloads, so that only the thread left below can keep it.
    factory->vtbl->release(factory);
    factory = nullptr;
    ASSERT_TRUE(hook("ModuleExit")());
    close();
    ASSERT_FALSE(vst3LibraryLoaded()) << "the library stays loaded with its module exited and every handle "
                                         "closed (a hold never given back, or pinned by an earlier run)";
    open();
    ASSERT_NE(factory, nullptr);

    ASSERT_TRUE(hook("ModuleEntry")());
    BlockingHandler handler;
    std::string ours;
    {
        Plugin plugin = started();
        ASSERT_TRUE(plugin);
        plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
        ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
        ASSERT_TRUE(editorhost::waitUntil([&] { return handler.caller.load() != 0; }));
        ours = std::to_string(handler.caller.load());
        EXPECT_EQ(testkit::taskLine(ours, "comm"), "norix notifier") << "told from the library's notifier thread";
        EXPECT_EQ(plugin.component->vtbl->terminate(plugin.component), kResultOk);
        plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    }
    factory->vtbl->release(factory);
    factory = nullptr;
    EXPECT_TRUE(hook("ModuleExit")()); // waits out its bound: the thread is left inside the host
    norix::platform::closeLibrary(library);
    library = nullptr;

    handler.letGo = true;
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.left.load(); }));
    EXPECT_TRUE(editorhost::waitUntil([&] {
        const std::vector<std::string> now = testkit::threadIds();
        return std::find(now.begin(), now.end(), ours) == now.end();
    })) << "the notifier did not end";
    EXPECT_TRUE(vst3LibraryLoaded()) << "a library a thread of ours was left in was unloaded";
    EXPECT_TRUE(editorhost::waitUntil([&] { return handler.refs.load() == 1; }));
}
#endif

TEST_F(VST3Library, FactoryIsSharedAndBuiltOnceFromTwoThreads)
{
    IPluginFactory3* again = getFactory();
    EXPECT_EQ(again, factory);
    again->vtbl->release(again);

    // The host releases the factory entirely; two threads then ask for it at once.
    factory->vtbl->release(factory);
    factory = nullptr;
    IPluginFactory3* first = nullptr;
    IPluginFactory3* second = nullptr;
    std::thread a([&] { first = getFactory(); });
    std::thread b([&] { second = getFactory(); });
    a.join();
    b.join();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->vtbl->release(first), 1u);
    factory = second;
}

TEST_F(VST3Library, FactoryAndClassRecords)
{
    PFactoryInfo info{};
    ASSERT_EQ(factory->vtbl->getFactoryInfo(factory, &info), kResultOk);
    EXPECT_STREQ(info.vendor, "Pelmar");
    EXPECT_STREQ(info.url, "https://pelmar.example/zarn/");
    EXPECT_STREQ(info.email, "support@pelmar.example");
    EXPECT_EQ(info.flags, 16);
    ASSERT_EQ(factory->vtbl->countClasses(factory), 1);

    PClassInfo2 record{};
    ASSERT_EQ(factory->vtbl->getClassInfo2(factory, 0, &record), kResultOk);
    const uint8_t classId[16] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1,
                                 'd',  'r',  'q',  'M',  0x31, 0x35, 0x73, 0x40};
    EXPECT_EQ(std::memcmp(record.cid, classId, 16), 0);
    EXPECT_EQ(record.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(record.category, "Audio Module Class");
    EXPECT_STREQ(record.name, "Zarn");
    EXPECT_EQ(record.classFlags, 2u);
    EXPECT_STREQ(record.subCategories, "Fx|Dynamics");
    EXPECT_STREQ(record.vendor, "Pelmar");
    EXPECT_STREQ(record.version, "1.0.1");
    EXPECT_STREQ(record.sdkVersion, "VST 3.6.11");

    PClassInfoW wide{};
    ASSERT_EQ(factory->vtbl->getClassInfoUnicode(factory, 0, &wide), kResultOk);
    EXPECT_EQ(narrow(wide.name, 64), "Zarn");
    EXPECT_EQ(narrow(wide.sdkVersion, 64), "VST 3.6.11");
    EXPECT_STREQ(wide.subCategories, "Fx|Dynamics");

    PClassInfo basic{};
    EXPECT_EQ(factory->vtbl->getClassInfo(factory, 1, &basic), kInvalidArgument);
    EXPECT_EQ(factory->vtbl->getClassInfo(factory, -1, &basic), kInvalidArgument);
    EXPECT_EQ(factory->vtbl->getClassInfo2(factory, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->vtbl->setHostContext(factory, nullptr), kNotImplemented);

    void* obj = &info;
    EXPECT_EQ(factory->vtbl->createInstance(factory, IComponent_iid.data(), IComponent_iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(VST3Library, BusesAndArrangements)
{
    Plugin plugin = Plugin::fromFactory(factory);
    ASSERT_TRUE(plugin);
    IComponent* c = plugin.component;
    ASSERT_EQ(c->vtbl->initialize(c, nullptr), kResultOk);
    ASSERT_EQ(c->vtbl->initialize(c, nullptr), kResultOk); // twice: still one bus of each kind
    EXPECT_EQ(c->vtbl->getBusCount(c, kAudio, kInput), 1);
    EXPECT_EQ(c->vtbl->getBusCount(c, kAudio, kOutput), 1);
    EXPECT_EQ(c->vtbl->getBusCount(c, kEvent, kInput), 0);
    BusInfo bus{};
    ASSERT_EQ(c->vtbl->getBusInfo(c, kAudio, kOutput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(narrow(bus.name), "Audio Output");
    EXPECT_EQ(bus.flags, kDefaultActive);
    EXPECT_EQ(c->vtbl->getBusInfo(c, kAudio, kOutput, 1, &bus), kResultFalse);
    EXPECT_EQ(c->vtbl->getBusInfo(c, 7, kOutput, 0, &bus), kInvalidArgument);

    IAudioProcessor* p = plugin.processor;
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(p->vtbl->getBusArrangement(p, kInput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, 3u);
    SpeakerArrangement mono = kArrMono, stereo = kArrStereo;
    EXPECT_EQ(p->vtbl->setBusArrangements(p, &mono, 1, &mono, 1), kResultOk);
    ASSERT_EQ(p->vtbl->getBusArrangement(p, kOutput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, kArrMono);
    EXPECT_EQ(p->vtbl->setBusArrangements(p, &mono, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(p->vtbl->setBusArrangements(p, &stereo, -1, &stereo, 1), kInvalidArgument);
    EXPECT_EQ(p->vtbl->setBusArrangements(p, &stereo, 1, &stereo, 1), kResultOk);
    EXPECT_EQ(p->vtbl->getBusArrangement(p, 2, 0, &arrangement), kInvalidArgument);
    EXPECT_EQ(p->vtbl->canProcessSampleSize(p, kSample32), kResultOk);
    EXPECT_EQ(p->vtbl->canProcessSampleSize(p, kSample64), kResultFalse);
    EXPECT_EQ(plugin.setup(48000.0, 512), kResultOk);
    EXPECT_EQ(p->vtbl->getTailSamples(p), 144000u);
    EXPECT_EQ(p->vtbl->getLatencySamples(p), 2592u);
}

TEST_F(VST3Library, HostParametersWithBypassAndPresetSelector)
{
    Plugin plugin = started();
    ASSERT_TRUE(plugin);
    IEditController* e = plugin.controller;
    ASSERT_EQ(e->vtbl->getParameterCount(e), zarnParameterCount + 2);
    ParameterInfo info{};
    ASSERT_EQ(e->vtbl->getParameterInfo(e, 0, &info), kResultOk);
    EXPECT_EQ(info.id, 998u);
    EXPECT_EQ(narrow(info.title), "Bypass");
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.flags, 0x10009);
    ASSERT_EQ(e->vtbl->getParameterInfo(e, 1, &info), kResultOk);
    EXPECT_EQ(info.id, 999u);
    EXPECT_EQ(info.stepCount, 12);
    EXPECT_EQ(info.flags, 0x8000);
    ASSERT_EQ(e->vtbl->getParameterInfo(e, 2, &info), kResultOk);
    EXPECT_EQ(info.id, 0u);
    EXPECT_FALSE(narrow(info.title).empty());
    EXPECT_EQ(e->vtbl->getParameterInfo(e, zarnParameterCount + 2, &info), kResultFalse);
    EXPECT_EQ(e->vtbl->getParameterInfo(e, -1, &info), kResultFalse);

    String128 text{};
    EXPECT_EQ(e->vtbl->getParamStringByValue(e, 998, 0.49, text), kResultOk);
    EXPECT_EQ(narrow(text), "No");
    EXPECT_EQ(e->vtbl->getParamStringByValue(e, 998, 0.5, text), kResultOk);
    EXPECT_EQ(narrow(text), "Yes");
    EXPECT_EQ(e->vtbl->normalizedParamToPlain(e, 998, 0.5), 1.0);
    EXPECT_EQ(e->vtbl->getParamStringByValue(e, 5, 0.5, nullptr), kInvalidArgument);
    EXPECT_EQ(e->vtbl->getParamValueByString(e, 998, text, nullptr), kInvalidArgument);
    double parsed = 0;
    EXPECT_EQ(e->vtbl->getParamValueByString(e, 999, text, &parsed), kResultFalse);
    EXPECT_EQ(e->vtbl->getParamStringByValue(e, zarnParameterCount, 0.5, text), kResultFalse);
    EXPECT_EQ(e->vtbl->normalizedParamToPlain(e, 999, std::nan("")), 0.0);
    EXPECT_EQ(plugin.set(999, std::nan("")), kInvalidArgument);

    // Presets through parameter 999: 13 presets, 0.5 selects min(12, int(6.5)) = 6.
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.value(999), 0.5);
    String128 name{};
    ASSERT_EQ(plugin.units->vtbl->getProgramName(plugin.units, 999, 6, name), kResultOk);
    ASSERT_EQ(e->vtbl->getParamStringByValue(e, 999, 0.5, text), kResultOk);
    EXPECT_EQ(narrow(text), narrow(name));
    ASSERT_EQ(plugin.set(999, 1.0), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.value(999), 1.0);
    ProgramListInfo list{};
    ASSERT_EQ(plugin.units->vtbl->getProgramListInfo(plugin.units, 0, &list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(list.programCount, 13);

    // Hosts list them as factory presets: preset 6 chosen again gives its factory values, while its
    // selector sent again as it is (a host's write-back) keeps an edit.
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    const double factory = plugin.value(3);
    ASSERT_EQ(plugin.set(3, 0.123), kResultOk);
    const double edited = plugin.value(3);
    ASSERT_NE(edited, factory);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.value(3), edited);
    ASSERT_EQ(plugin.set(999, 0.0), kResultOk);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.value(3), factory);
}

TEST_F(VST3Library, PresetSelectorMapsItsNormalisedValueToAnIndexAtEveryBoundary)
{
    // 13 presets: index = min(12, int(13 v)). 0.076 and 0.077 sit either side of the first step,
    // 0.95 is in the last one.
    const std::vector<std::pair<double, int32_t>> cases = {{0.0, 0}, {0.076, 0}, {0.077, 1},
                                                           {0.5, 6}, {0.95, 12}, {1.0, 12}};
    Plugin plugin = started();
    ASSERT_TRUE(plugin);
    IEditController* e = plugin.controller;
    for (const auto& [value, index] : cases) {
        EXPECT_EQ(e->vtbl->normalizedParamToPlain(e, 999, value), index) << value;
        String128 shown{}, name{};
        ASSERT_EQ(e->vtbl->getParamStringByValue(e, 999, value, shown), kResultOk);
        ASSERT_EQ(plugin.units->vtbl->getProgramName(plugin.units, 999, index, name), kResultOk);
        EXPECT_EQ(narrow(shown), narrow(name)) << value;

        ASSERT_EQ(plugin.set(999, 1.0 - value), kResultOk); // away first
        ASSERT_EQ(plugin.set(999, value), kResultOk);
        EXPECT_DOUBLE_EQ(plugin.value(999), index / 12.0) << "from the controller: " << value;

        // Away again, confirmed as a host confirms its choice: until then a selector for an earlier
        // choice of the host's would be one it queued before, not automation.
        const double away = value < 0.5 ? 1.0 : 0.0;
        plugin.set(999, away);
        ParameterChanges confirmation, changes;
        confirmation.add(999, {{0, away}});
        changes.add(999, {{0, value}});
        AudioBlock block(2, 2, 64);
        block.data.inputParameterChanges = &confirmation.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        EXPECT_DOUBLE_EQ(plugin.value(999), index / 12.0) << "from the process call: " << value;
    }
}

TEST_F(VST3Library, ChoosingAPresetNeverCallsBackIntoTheHostAndReportsTheValuesLater)
{
    Plugin plugin = started();
    ASSERT_TRUE(plugin);
    ComponentHandler handler;
    ASSERT_EQ(plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face), kResultOk);

    // The host's own choice, inside its call (hosts hold their lock around it), and its reads.
    handler.asHostCall([&] {
        ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
        plugin.value(5);
        plugin.value(999);
    });
    // Without a view the plug-in's notifier tells the host once its call returned, not the process
    // call (a host that took the values there would find nothing to re-read).
    ParameterChanges none, confirmation;
    confirmation.add(999, {{0, 0.5}});
    AudioBlock block(2, 2, 256);
    block.data.inputParameterChanges = &confirmation.face;
    block.data.outputParameterChanges = &none.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() == 1; }));
    EXPECT_TRUE(none.queues.empty());

    // Automation of the selector: applied with the block and told once. Linux: by the block's output
    // changes, as the audio thread wakes no notifier (which has stopped watching: the choice above
    // was confirmed). Windows: the controller's thread timer, which runs all along and fires while
    // this thread pumps its messages, tells it after the call.
    ParameterChanges changes, out;
    changes.add(999, {{0, 1.0}});
    block.data.inputParameterChanges = &changes.face;
    block.data.outputParameterChanges = &out.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.value(999), 1.0);
#ifdef _WIN32
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() == 2; }));
    EXPECT_TRUE(out.queues.empty());
    const std::vector<std::string> told{"restart 4", "restart 4"};
#else
    // The notifier may still be turning from the host's choice: then it tells instead.
    const bool byTheCall = !std::isnan(out.last(999));
    if (byTheCall) {
        EXPECT_DOUBLE_EQ(out.last(999), 1.0);
        EXPECT_DOUBLE_EQ(out.last(5), plugin.value(5));
    } else {
        ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() == 2; }));
    }
    const std::vector<std::string> told(byTheCall ? 1 : 2, "restart 4");
#endif
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    EXPECT_EQ(handler.snapshot(), told);
    EXPECT_TRUE(handler.reentered.empty()) << handler.reentered.front();
}

// A value the host sets after choosing a preset (on the controller, and the same value in a process
// call, as a host queues its edits) stands over the preset whenever the host confirms its choice: with
// the edit, in a later call, after calls that never forwarded the choice, or once processing resumes.
// The values the host read when it loaded the plug-in, sent with its selector before it heard of the
// choice (this host has no handler: it hears nothing), are its read-back and give way to the preset.
TEST_F(VST3Library, AValueSetAfterAPresetChoiceStandsWheneverTheChoiceIsConfirmed)
{
    // onlyInTheProcessCall: the host's own control, which never reaches the controller, in a call of
    // its own before the confirmation.
    enum class Flow { withTheEdit, inALaterCall, notForwardedThenFlushed, whileInactive, onlyInTheProcessCall };
    constexpr ParamID wetGain = 1;
    constexpr double edit = 0.1;
    for (const Flow flow : {Flow::withTheEdit, Flow::inALaterCall, Flow::notForwardedThenFlushed, Flow::whileInactive,
                            Flow::onlyInTheProcessCall}) {
        SCOPED_TRACE(testing::Message() << "flow " << static_cast<int>(flow));
        Plugin plugin = started(48000.0, 512);
        ASSERT_TRUE(plugin);
        std::vector<double> stale, chosen;
        for (ParamID i = 0; i < zarnParameterCount; ++i)
            stale.push_back(plugin.value(i));
        if (flow == Flow::whileInactive) {
            plugin.processor->vtbl->setProcessing(plugin.processor, 0);
            plugin.component->vtbl->setActive(plugin.component, 0);
        }
        ASSERT_EQ(plugin.set(999, 1.0), kResultOk);
        for (ParamID i = 0; i < zarnParameterCount; ++i)
            chosen.push_back(plugin.value(i));
        ASSERT_NE(chosen[wetGain], edit);

        AudioBlock block(2, 2, 512), flush(2, 2, 0);
        ParameterChanges editOnly, confirmation;
        editOnly.add(wetGain, {{0, edit}});
        for (ParamID i = 0; i < zarnParameterCount; ++i)
            confirmation.add(i, {{0, i == wetGain ? edit : stale[i]}});
        confirmation.add(999, {{0, 1.0}});
        if (flow == Flow::notForwardedThenFlushed) {
            for (int call = 0; call < 3; ++call)
                ASSERT_EQ(plugin.process(block), kResultOk);
        }
        if (flow != Flow::onlyInTheProcessCall) {
            ASSERT_EQ(plugin.set(wetGain, edit), kResultOk);
        }
        if (flow == Flow::inALaterCall || flow == Flow::notForwardedThenFlushed || flow == Flow::onlyInTheProcessCall) {
            block.data.inputParameterChanges = &editOnly.face;
            ASSERT_EQ(plugin.process(block), kResultOk);
        }
        if (flow == Flow::whileInactive) {
            plugin.component->vtbl->setActive(plugin.component, 1);
            plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        }
        AudioBlock& confirming = flow == Flow::notForwardedThenFlushed ? flush : block;
        confirming.data.inputParameterChanges = &confirmation.face;
        ASSERT_EQ(plugin.process(confirming), kResultOk);
        block.data.inputParameterChanges = nullptr;
        ASSERT_EQ(plugin.process(block), kResultOk);

        for (ParamID i = 0; i < zarnParameterCount; ++i)
            EXPECT_NEAR(plugin.value(i), i == wetGain ? edit : chosen[i], 1e-7) << "parameter " << i;
        MemoryStream saved(plugin.state()); // a session keeps what is heard
        Plugin reopened = started(48000.0, 512);
        ASSERT_EQ(reopened.restore(saved), kResultOk);
        EXPECT_NEAR(reopened.value(wetGain), edit, 1e-7); // the state holds floats
        EXPECT_DOUBLE_EQ(reopened.value(999), 1.0);
    }
}

TEST_F(VST3Library, AParameterFlushLeavesTheAudioAsItWas)
{
    // The three kinds of flush hosts send: no buffers at all, buses of no channels, and no frames
    // with the buses there.
    enum class Flush { noBuffers, noChannels, noFrames };
    for (Flush kind : {Flush::noBuffers, Flush::noChannels, Flush::noFrames}) {
        Plugin steady = started(48000.0, 512), flushed = started(48000.0, 512);
        ASSERT_TRUE(steady && flushed);
        for (Plugin* plugin : {&steady, &flushed})
            plugin->set(5, 0.25);
        int64_t position = 0;
        for (int round = 0; round < 8; ++round) {
            if (round == 4) {
                AudioBlock flush(2, 2, kind == Flush::noFrames ? 0 : 512);
                if (kind == Flush::noBuffers) {
                    flush.data.numSamples = 0;
                    flush.data.inputs = flush.data.outputs = nullptr;
                    flush.data.numInputs = flush.data.numOutputs = 0;
                } else if (kind == Flush::noChannels) {
                    flush.inBus.numChannels = flush.outBus.numChannels = 0;
                }
                ParameterChanges changes;
                changes.add(5, {{0, 0.75}});
                flush.data.inputParameterChanges = &changes.face;
                ASSERT_EQ(flushed.process(flush), kResultOk);
                EXPECT_DOUBLE_EQ(flushed.value(5), 0.75) << "the flush's change is applied";
                steady.set(5, 0.75);
            }
            AudioBlock a(2, 2, 512), b(2, 2, 512);
            fillSine(a, position);
            fillSine(b, position);
            position += 512;
            ASSERT_EQ(steady.process(a), kResultOk);
            ASSERT_EQ(flushed.process(b), kResultOk);
            ASSERT_EQ(a.out, b.out) << "flush kind " << static_cast<int>(kind) << ", block " << round;
        }
    }
}

TEST_F(VST3Library, OneLongBlockEqualsTheSameAudioInPreparedSizeBlocks)
{
    constexpr int32_t prepared = 512, longBlock = 8192;
    Plugin whole = started(48000.0, longBlock), pieces = started(48000.0, longBlock);
    ASSERT_TRUE(whole && pieces);
    for (Plugin* plugin : {&whole, &pieces}) {
        plugin->set(3, 1.0); // the finest analysis: history matters most
        plugin->set(12, 0.8);
    }
    for (int64_t position = 0; position < 3 * longBlock; position += longBlock) {
        AudioBlock big(2, 2, longBlock);
        fillSine(big, position);
        big.in[1][100] = 0.9f; // something the other channel doesn't have
        ASSERT_EQ(whole.process(big), kResultOk);
        for (int32_t offset = 0; offset < longBlock; offset += prepared) {
            AudioBlock small(2, 2, prepared);
            for (size_t c = 0; c < 2; ++c)
                std::copy_n(big.in[c].begin() + offset, prepared, small.in[c].begin());
            ASSERT_EQ(pieces.process(small), kResultOk);
            for (size_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < prepared; ++i)
                    ASSERT_EQ(big.out[c][size_t(offset + i)], small.out[c][size_t(i)])
                        << "channel " << c << ", frame " << position + offset + i;
        }
    }
}

TEST_F(VST3Library, StateRoundTripCarriesBypassPresetAndValues)
{
    Plugin first = started();
    ASSERT_TRUE(first);
    ASSERT_EQ(first.set(999, 0.25), kResultOk);
    ASSERT_EQ(first.set(7, 0.75), kResultOk);
    ASSERT_EQ(first.set(998, 1.0), kResultOk);
    const std::vector<uint8_t> saved = first.state();
    ASSERT_EQ(saved.size(), 554u);
    EXPECT_EQ(saved[0], 0);
    EXPECT_EQ(saved[1], 1);

    Plugin second = started();
    ComponentHandler handler;
    second.controller->vtbl->setComponentHandler(second.controller, &handler.face);
    MemoryStream stream(saved);
    ASSERT_EQ(second.restore(stream), kResultOk);
    // Hosts then pass the state to the controller, here the same object: it takes it as it stands
    // (Ardour reads the controller's values back only when it hears kResultOk).
    MemoryStream forController(saved);
    EXPECT_EQ(second.controller->vtbl->setComponentState(second.controller, &forController.face), kResultOk);
    EXPECT_EQ(forController.position, 0u);
    EXPECT_EQ(second.controller->vtbl->setComponentState(second.controller, nullptr), kInvalidArgument);
    EXPECT_EQ(second.state(), saved);
    EXPECT_EQ(second.value(998), 1.0);
    EXPECT_DOUBLE_EQ(second.value(999), first.value(999));
    EXPECT_DOUBLE_EQ(second.value(7), first.value(7));
    second.controller->vtbl->setComponentHandler(second.controller, nullptr);
    EXPECT_TRUE(handler.calls.empty()) << "never told back the state the host set itself";
}

TEST_F(VST3Library, MalformedStreamsChangeNothing)
{
    Plugin source = started();
    ASSERT_EQ(source.set(998, 1.0), kResultOk);
    ASSERT_EQ(source.set(3, 0.9), kResultOk);
    const std::vector<uint8_t> valid = source.state();
    auto with = [&](size_t at, uint8_t byte) {
        std::vector<uint8_t> bytes = valid;
        bytes[at] = byte;
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        long readLimit;
    };
    const std::vector<Case> cases = {
        {"empty", {}, -1},
        {"short read in the header", valid, 1},
        {"version 1", with(0, 1), -1},
        {"header only", {0, 1}, -1},
        {"truncated chunk", std::vector<uint8_t>(valid.begin(), valid.end() - 3), -1},
        {"stream breaks off in the chunk", valid, 300},
        {"bad magic", with(2, 0x55), -1},
        {"newer chunk version", with(6, 1), -1},
        {"preset index out of range", with(18, 40), -1},
    };
    Plugin target = started();
    const std::vector<uint8_t> before = target.state();
    for (const Case& c : cases) {
        MemoryStream stream(c.bytes);
        stream.readLimit = c.readLimit;
        EXPECT_EQ(target.restore(stream), kResultFalse) << c.name;
        EXPECT_EQ(target.state(), before) << c.name << ": nothing may change, bypass included";
    }
    MemoryStream endsWithAFailedRead(valid); // the last, short read fails but delivers its bytes
    endsWithAFailedRead.failShortReads = true;
    Plugin reader = started();
    EXPECT_EQ(reader.restore(endsWithAFailedRead), kResultOk);
    EXPECT_EQ(reader.state(), valid);

    MemoryStream failing(valid);
    failing.failReads = true;
    EXPECT_EQ(target.restore(failing), kResultFalse);
    EXPECT_EQ(target.component->vtbl->setState(target.component, nullptr), kInvalidArgument);
    EXPECT_EQ(target.state(), before);
}

TEST_F(VST3Library, BlocksOfAnyLengthAtOddRates)
{
    for (double rate : {8000.5, 44100.0, 88200.25, 192000.0, 767999.9}) {
        Plugin plugin = started(rate, 512);
        ASSERT_TRUE(plugin);
        int64_t position = 0;
        for (int32_t frames : {0, 1, 7, 511, 512, 513, 2048, 8192}) {
            AudioBlock block(2, 2, frames);
            fillSine(block, position);
            position += frames;
            ASSERT_EQ(plugin.process(block), kResultOk) << rate << " Hz, " << frames;
            EXPECT_TRUE(block.outputFinite()) << rate << " Hz, " << frames;
        }
        AudioBlock empty(0, 0, 0);
        empty.data.inputs = empty.data.outputs = nullptr;
        empty.data.numInputs = empty.data.numOutputs = 0;
        EXPECT_EQ(plugin.process(empty), kResultOk) << "0 frames, null buffers";
    }
}

TEST_F(VST3Library, ARateTheAnalysisCannotServePassesTheInputThroughDelayedByTheLatency)
{
    for (double rate : {1234.5678, 7999.0, 768001.0, 1234567.8}) {
        Plugin plugin = Plugin::fromFactory(factory);
        ASSERT_TRUE(plugin);
        plugin.component->vtbl->initialize(plugin.component, nullptr);
        EXPECT_EQ(plugin.setup(rate, 8192), kResultOk) << rate;
        EXPECT_EQ(plugin.component->vtbl->setActive(plugin.component, 1), kResultOk) << rate;
        plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        const auto latency = static_cast<int64_t>(plugin.processor->vtbl->getLatencySamples(plugin.processor));
        EXPECT_EQ(latency, static_cast<int64_t>(static_cast<float>(rate) * 0.054f + 0.5f)) << rate;
        int64_t position = 0;
        for (int32_t frames : {0, 1, 4095, 8192, 8192, 8192}) {
            AudioBlock block(2, 2, frames);
            fillSine(block, position);
            ASSERT_EQ(plugin.process(block), kResultOk) << frames;
            AudioBlock expected(2, 2, frames);
            fillSine(expected, position - latency);
            for (size_t c = 0; c < 2; ++c)
                for (int64_t i = 0; i < frames; ++i)
                    ASSERT_EQ(block.out[c][size_t(i)], position + i < latency ? 0.0f : expected.in[c][size_t(i)])
                        << rate << " Hz, channel " << c << ", frame " << position + i;
            position += frames;
        }
    }
    Plugin plugin = Plugin::fromFactory(factory);
    plugin.component->vtbl->initialize(plugin.component, nullptr);
    for (double rate : {0.0, -44100.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(plugin.setup(rate, 512), kInvalidArgument) << rate;
    EXPECT_EQ(plugin.setup(1e300, 512), kResultOk) << "any positive finite rate";
    EXPECT_EQ(plugin.processor->vtbl->getTailSamples(plugin.processor), 0xFFFFFFFEu) << "the longest finite tail";
}

TEST_F(VST3Library, MoreChannelsThanAllowedAndProcessBeforeSetup)
{
    Plugin plugin = Plugin::fromFactory(factory);
    ASSERT_TRUE(plugin);
    AudioBlock early(2, 2, 1000); // no initialize, no set-up, no activation
    fillSine(early, 0);
    ASSERT_EQ(plugin.process(early), kResultOk);
    EXPECT_TRUE(early.outputFinite());

    plugin.start(48000.0, 64);
    AudioBlock wide(8, 8, 3000); // more channels and frames than the set-up allows
    fillSine(wide, 0);
    ASSERT_EQ(plugin.process(wide), kResultOk);
    EXPECT_TRUE(wide.outputFinite());
    for (size_t c = 2; c < 8; ++c)
        EXPECT_EQ(*std::max_element(wide.out[c].begin(), wide.out[c].end()), 0.0f) << "channel " << c;
}

TEST_F(VST3Library, BypassOutputsTheInputDelayedByTheLatency)
{
    Plugin plugin = started(48000.0, 512);
    ASSERT_TRUE(plugin);
    const auto latency = static_cast<int64_t>(plugin.processor->vtbl->getLatencySamples(plugin.processor));
    ASSERT_EQ(latency, 2592);
    ASSERT_EQ(plugin.set(998, 1.0), kResultOk);
    int64_t position = 0;
    for (int block = 0; block < 20; ++block) { // past the crossfade
        AudioBlock warm(2, 2, 512);
        fillSine(warm, position);
        position += 512;
        plugin.process(warm);
    }
    AudioBlock block(2, 2, 512);
    fillSine(block, position);
    ASSERT_EQ(plugin.process(block), kResultOk);
    AudioBlock expected(2, 2, 512);
    fillSine(expected, position - latency);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ(block.out[c][i], expected.in[c][i]) << "channel " << c << " frame " << i;
}

TEST_F(VST3Library, SwitchingBypassNeitherJumpsNorShiftsTheAudio)
{
    Plugin plugin = started(48000.0, 512);
    ASSERT_TRUE(plugin);
    int64_t position = 0;
    float previous = 0.0f, largestStep = 0.0f, largestSignalStep = 0.0f;
    for (int block = 0; block < 60; ++block) {
        if (block == 30 || block == 45)
            plugin.set(998, block == 30 ? 1.0 : 0.0);
        AudioBlock audio(2, 2, 512);
        fillSine(audio, position);
        position += 512;
        ASSERT_EQ(plugin.process(audio), kResultOk);
        for (size_t i = 0; i < 512; ++i) {
            const float sample = audio.out[0][i];
            if (block >= 20) { // past the latency, while the output is steady
                largestStep = std::max(largestStep, std::fabs(sample - previous));
                largestSignalStep = std::max(largestSignalStep, std::fabs(audio.in[0][i] - (i ? audio.in[0][i - 1] : audio.in[0][i])));
            }
            previous = sample;
        }
    }
    EXPECT_LT(largestStep, 4 * largestSignalStep + 0.01f) << "a switch jumps by " << largestStep;
}

TEST_F(VST3Library, OneSecondOfAudioThenStateIntoAFreshInstance)
{
    Plugin plugin = started(44100.0, 512);
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    double energy = 0;
    for (int64_t position = 0; position < 44100; position += 441) {
        AudioBlock block(2, 2, 441);
        fillSine(block, position);
        ASSERT_EQ(plugin.process(block), kResultOk);
        ASSERT_TRUE(block.outputFinite());
        for (float sample : block.out[0])
            energy += static_cast<double>(sample) * sample;
    }
    EXPECT_GT(energy, 1.0) << "the plug-in passes audio";
    MemoryStream stream(plugin.state());
    Plugin fresh = started();
    ASSERT_EQ(fresh.restore(stream), kResultOk);
    EXPECT_EQ(fresh.state(), plugin.state());
}

TEST_F(VST3Library, TwentyInstancesInAnyOrder)
{
    std::vector<Plugin> plugins;
    for (int i = 0; i < 20; ++i) {
        plugins.push_back(started(44100.0 + i, 256));
        ASSERT_TRUE(plugins.back());
        plugins.back().set(static_cast<ParamID>(i), 0.5);
    }
    std::mt19937 shuffle(20);
    std::shuffle(plugins.begin(), plugins.end(), shuffle);
    while (!plugins.empty()) {
        AudioBlock block(2, 2, 256);
        fillSine(block, 0);
        ASSERT_EQ(plugins.back().process(block), kResultOk);
        plugins.pop_back();
    }
}

namespace {

#ifdef _WIN32
constexpr const char* nativeViewType = kPlatformTypeHWND;
constexpr bool hostDrivesTheEditor = false; // the window has its own timer
#else
constexpr const char* nativeViewType = kPlatformTypeX11EmbedWindowID;
constexpr bool hostDrivesTheEditor = true; // through the run loop the frame offers
#endif

} // namespace

TEST_F(VST3Library, ViewOpensTheEditorDrivenByTheHostRunLoopTwentyTimesWithoutLeaking)
{
    ZARN_REQUIRE_EDITOR_WINDOWS();
    editorhost::ParentWindow parent;
    ASSERT_TRUE(parent);
    Plugin plugin = started();
    ASSERT_TRUE(plugin);
    TestRunLoop loop;
    FrameWithRunLoop frame;
    frame.loop = &loop;

    auto cycle = [&] {
        IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, kEditorViewName);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, nativeViewType), kResultOk);
        ViewRect size{};
        EXPECT_EQ(view->vtbl->getSize(view, &size), kResultOk);
        EXPECT_EQ(size.right - size.left, 800);
        EXPECT_EQ(view->vtbl->setFrame(view, &frame.face), kResultOk);
        ASSERT_EQ(view->vtbl->attached(view, parent.handle(), nativeViewType), kResultOk);
        EXPECT_EQ(parent.childCount(), 1u);
        ASSERT_EQ(loop.timer != nullptr, hostDrivesTheEditor) << "the view runs on the host's run loop";
        if (loop.timer) {
            EXPECT_EQ(loop.periodMs, 15u);
            for (int i = 0; i < 3; ++i)
                loop.timer->vtbl->onTimer(loop.timer);
        }
        EXPECT_EQ(view->vtbl->removed(view), kResultOk);
        EXPECT_EQ(loop.timer, nullptr) << "the timer goes with the view";
        EXPECT_EQ(parent.childCount(), 0u);
        view->vtbl->setFrame(view, nullptr);
        view->vtbl->release(view);
    };
    cycle();
    const auto before = editorhost::ResourceUse::now();
    for (int i = 0; i < 20; ++i)
        cycle();
    editorhost::expectNoLeak(before, editorhost::ResourceUse::now());
    EXPECT_EQ(loop.registrations, hostDrivesTheEditor ? 21 : 0);
}

// Preset automation while the editor is open: the editor's widgets hear every parameter of each
// switch on the audio thread, where their repaints must neither lock nor allocate; the editor's
// next tick picks them up.
TEST_F(VST3Library, PresetAutomationWithTheEditorOpenNeitherAllocatesNorLocks)
{
    ZARN_REQUIRE_EDITOR_WINDOWS();
    editorhost::ParentWindow parent;
    ASSERT_TRUE(parent);
    Plugin plugin = started();
    ASSERT_TRUE(plugin);
    TestRunLoop loop;
    FrameWithRunLoop frame;
    frame.loop = &loop;
    IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, kEditorViewName);
    ASSERT_NE(view, nullptr);
    view->vtbl->setFrame(view, &frame.face);
    ASSERT_EQ(view->vtbl->attached(view, parent.handle(), nativeViewType), kResultOk);
    const auto tick = [&] {
        if (loop.timer)
            loop.timer->vtbl->onTimer(loop.timer);
    };
    tick();

    constexpr int32_t presets = 13;
    std::deque<ParameterChanges> switches(2 * presets); // every preset, twice: lists grow the first times
    std::deque<AudioBlock> blocks;
    for (size_t i = 0; i < switches.size(); ++i) {
        switches[i].add(999, {{0, (double(i % presets) + 0.5) / presets}});
        blocks.emplace_back(2, 2, 512);
        blocks.back().data.inputParameterChanges = &switches[i].face;
    }
    const testkit::AudioThreadUse use = testkit::runOnAudioThread([&] {
        for (AudioBlock& block : blocks)
            EXPECT_EQ(plugin.process(block), kResultOk);
    });
    EXPECT_EQ(use.allocations, 0u);
    EXPECT_EQ(use.locks, 0u);
    EXPECT_DOUBLE_EQ(plugin.value(999), 1.0) << "the last switch, to the last preset, was made";
    tick();
    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
    view->vtbl->setFrame(view, nullptr);
    view->vtbl->release(view);
}

#endif // ZARN_VST3_LIBRARY
