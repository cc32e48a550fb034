// The library's shared notifier against hosts that make it wait: a component handler whose
// restartComponent (or addRef) waits for the host's own lock or thread, calls terminate, or lets the
// plug-in go. terminate and destruction must return at once while the notifier is inside the host,
// nothing may be used after it is freed (ASan), and nothing aborts. And idle instances cost no
// thread of their own and no wake-ups.
#include "formats/vst3/controller_notifier.h"
#include "formats/vst3/interface_slot.h"
#include "formats/vst3/vst3_client.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/vst3_test_host.h"
#include "tests/testkit/polling.h"
#include "tests/testkit/process_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>

#ifndef _WIN32

namespace {

using namespace vst3test;
using namespace std::chrono_literals;

// Each test's bound as a whole (a failure's bound, not a measure): every wait in it draws on it.
constexpr auto wholeTest = 30s;

// try_lock polled until the deadline (ThreadSanitizer does not follow timed locks).
bool tryLockFor(std::mutex& lock, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

enum class Hostile {
    waitsForLockAroundTerminate,
    waitsForLockAroundRelease,
    waitsForThreadInTerminate,
    callsTerminate,
    dropsLastReference,
    addRefWaitsForLockAroundTerminate, // off the host's own thread
};

// Longer than any host call of ours may take, far shorter than the notifier's bound at module exit.
constexpr auto promptly = 500ms;

// A handler whose restartComponent does what `hostile` says, each wait bounded by 3 s so that a
// plug-in that makes the host wait fails the test instead of hanging it.
struct HostileHandler : ScriptedHandler<HostileHandler> {
    IComponentHandler face{&scriptedTable<HostileHandler>};
    std::atomic<int32_t> refs{1};
    Hostile hostile;
    Plugin* plugin = nullptr;
    std::mutex hostLock;       // the lock a host holds around its calls into the plug-in
    std::atomic<bool> entered{false}, hostBusy{false}, terminateReturned{false}, left{false};
    std::atomic<bool> waitedInVain{false};
    std::atomic<tresult> terminateResult{kNotImplemented};
    std::thread::id hostThread = std::this_thread::get_id();

    static uint32_t VST3_CALL addRef(IComponentHandler* f)
    {
        HostileHandler& self = of(f);
        if (self.hostile == Hostile::addRefWaitsForLockAroundTerminate && std::this_thread::get_id() != self.hostThread &&
            !self.entered.exchange(true)) {
            self.act();
            self.left = true;
        }
        return static_cast<uint32_t>(++self.refs);
    }
    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t)
    {
        HostileHandler& self = of(f);
        if (self.entered.exchange(true))
            return kResultOk; // only the first restart is hostile
        if (self.hostile != Hostile::addRefWaitsForLockAroundTerminate)
            self.act();
        self.left = true;
        return kResultOk;
    }
    void act()
    {
        const auto waitUntil = [this](const std::atomic<bool>& flag) {
            const auto deadline = std::chrono::steady_clock::now() + 3s;
            while (!flag.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
            waitedInVain = waitedInVain || !flag.load();
        };
        switch (hostile) {
        case Hostile::waitsForLockAroundTerminate:
        case Hostile::waitsForLockAroundRelease:
        case Hostile::addRefWaitsForLockAroundTerminate:
            waitUntil(hostBusy);
            if (tryLockFor(hostLock, 3s))
                hostLock.unlock();
            else
                waitedInVain = true;
            break;
        case Hostile::waitsForThreadInTerminate:
            waitUntil(hostBusy);
            waitUntil(terminateReturned);
            break;
        case Hostile::callsTerminate:
            terminateResult = plugin->component->vtbl->terminate(plugin->component);
            break;
        case Hostile::dropsLastReference:
            plugin->controller->vtbl->setComponentHandler(plugin->controller, nullptr);
            *plugin = Plugin(); // releases every reference the host held: the plug-in goes here
            break;
        }
    }
};

} // namespace

TEST(VST3Notifier, TerminateAndDestructionNeverWaitForANotifierInsideTheHost)
{
    const testkit::Deadline deadline(wholeTest);
    for (const Hostile hostile : {Hostile::waitsForLockAroundTerminate, Hostile::waitsForLockAroundRelease,
                                  Hostile::waitsForThreadInTerminate, Hostile::callsTerminate,
                                  Hostile::dropsLastReference, Hostile::addRefWaitsForLockAroundTerminate}) {
        SCOPED_TRACE(static_cast<int>(hostile));
        HostileHandler handler;
        handler.hostile = hostile;
        Plugin plugin(norix::createVST3Client(norix::makeClient<lv2test::Lv2TestClient>())->processorFace());
        ASSERT_TRUE(plugin);
        handler.plugin = &plugin;
        plugin.start(48000.0, 256);
        plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
        ASSERT_EQ(plugin.set(999, 0.5), kResultOk); // the notifier tells it from its thread
        ASSERT_TRUE(deadline.waitUntil([&] { return handler.entered.load(); }));

        // The host's own call, timed: it must not wait for the notifier, even for a bounded time.
        const auto promptlyReturns = [](auto call) {
            const auto begin = std::chrono::steady_clock::now();
            call();
            EXPECT_LT(std::chrono::steady_clock::now() - begin, promptly) << "the host waited for the notifier";
        };
        const auto terminate = [&] { EXPECT_EQ(plugin.component->vtbl->terminate(plugin.component), kResultOk); };
        switch (hostile) {
        case Hostile::waitsForLockAroundTerminate:
        case Hostile::addRefWaitsForLockAroundTerminate: {
            const std::lock_guard<std::mutex> host(handler.hostLock);
            handler.hostBusy = true;
            promptlyReturns(terminate);
            break;
        }
        case Hostile::waitsForLockAroundRelease: {
            const std::lock_guard<std::mutex> host(handler.hostLock);
            handler.hostBusy = true;
            promptlyReturns([&] {
                plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
                plugin = Plugin();
            });
            break;
        }
        case Hostile::waitsForThreadInTerminate:
            handler.hostBusy = true;
            promptlyReturns(terminate);
            handler.terminateReturned = true;
            break;
        case Hostile::callsTerminate:
        case Hostile::dropsLastReference:
            break;
        }
        ASSERT_TRUE(deadline.waitUntil([&] { return handler.left.load(); })) << "the notifier never came back from the host";
        EXPECT_FALSE(handler.waitedInVain.load()) << "the plug-in made the host wait for the notifier";
        if (hostile == Hostile::callsTerminate) {
            EXPECT_EQ(handler.terminateResult.load(), kResultOk);
        }
        if (plugin)
            plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
        plugin = Plugin();
        // The notifier gives its reference back after the call; then the handler may go.
        EXPECT_TRUE(deadline.waitUntil([&] { return handler.refs.load() == 1; })) << handler.refs.load();
    }
}

// 200 instances, initialised and active, each with a handler: one preset switch is told and its
// selector confirmed by the host's process call, then all stay idle. At most one thread of ours
// exists for all of them, and it sleeps: its voluntary context switches do not grow while nothing is
// to be told (while the choice awaited its selector, the call bringing it could ask for a tell).
TEST(VST3Notifier, IdleInstancesShareOneSleepingNotifier)
{
    const testkit::Deadline deadline(wholeTest);
    std::thread([] {}).join(); // a sanitizer starts a thread of its own with the process's first one
    const size_t threadsBefore = testkit::threadIds().size();
    ComponentHandler handler;
    std::vector<Plugin> plugins;
    for (int i = 0; i < 200; ++i) {
        plugins.emplace_back(norix::createVST3Client(norix::makeClient<lv2test::Lv2TestClient>())->processorFace());
        ASSERT_TRUE(plugins.back());
        plugins.back().start(48000.0, 256);
        plugins.back().controller->vtbl->setComponentHandler(plugins.back().controller, &handler.face);
    }
    ASSERT_EQ(plugins.front().set(999, 0.5), kResultOk);
    ASSERT_TRUE(handler.waitForCalls(1));
    ParameterChanges confirmation;
    confirmation.add(999, {{0, 0.5}});
    AudioBlock block(2, 2, 256);
    block.data.inputParameterChanges = &confirmation.face;
    ASSERT_EQ(plugins.front().process(block), kResultOk);

    EXPECT_LE(testkit::threadIds().size(), threadsBefore + 1);
    const std::vector<std::string> notifiers = testkit::threadsNamed("norix notifier");
    ASSERT_FALSE(notifiers.empty()) << "no notifier thread";
    const auto switches = [&] { return testkit::taskLine(notifiers.back(), "status", "voluntary_ctxt_switches"); };
    // Its last turn found nothing more to tell: once back from that turn's call it sleeps.
    const auto& vst3 = norix::ownerOf<norix::VST3Client>(plugins.front().processor);
    ASSERT_TRUE(deadline.waitUntil([&] { return !vst3.notifierWatches(); }));
    ASSERT_TRUE(deadline.waitUntil([&] {
        return testkit::taskLine(notifiers.back(), "status", "State:").find("sleeping") != std::string::npos;
    })) << "the notifier never goes to sleep";
    const std::string before = switches();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(switches(), before) << "the idle notifier wakes up";
    EXPECT_EQ(handler.snapshot(), std::vector<std::string>{"restart 4"});
    for (Plugin& plugin : plugins)
        plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
}

namespace {

// A handler whose restartComponent calls terminate on the notifier's thread, as the table's
// callsTerminate does, once the host's UI thread is busy choosing presets.
struct TerminatingHandler : ScriptedHandler<TerminatingHandler> {
    IComponentHandler face{&scriptedTable<TerminatingHandler>};
    std::atomic<int32_t> refs{1};
    Plugin* plugin = nullptr;
    const testkit::Deadline* deadline = nullptr;
    std::atomic<bool> terminating{false}, uiBusy{false}, terminated{false};

    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t)
    {
        TerminatingHandler& self = of(f);
        if (self.terminating.exchange(true))
            return kResultOk;
        self.deadline->waitUntil([&] { return self.uiBusy.load(); });
        self.plugin->component->vtbl->terminate(self.plugin->component);
        self.terminated = true;
        return kResultOk;
    }
};

} // namespace

// What the notifier's thread and the host's UI thread share is changed under one rule: terminate on
// the notifier's thread while the UI thread switches presets leaves nothing half-changed (a crash, or
// a ThreadSanitizer report, within a few dozen rounds when it does).
TEST(VST3Notifier, TerminateInsideRestartWhileTheUIThreadSwitchesPresets)
{
    const testkit::Deadline deadline(wholeTest);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TerminatingHandler handler;
        Plugin plugin(norix::createVST3Client(norix::makeClient<lv2test::Lv2TestClient>())->processorFace());
        ASSERT_TRUE(plugin);
        handler.plugin = &plugin;
        handler.deadline = &deadline;
        plugin.start(48000.0, 256);
        plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
        ASSERT_EQ(plugin.set(999, 1.0), kResultOk); // told at the notifier's next quiet turn
        std::thread ui([&] {
            deadline.waitUntil([&] { return handler.terminating.load(); });
            // Switches while terminate runs on the notifier's thread, and after it returned.
            int switches = 0;
            for (; !handler.terminated.load() && !deadline.passed(); ++switches) {
                plugin.set(999, switches % 2 ? 1.0 : 0.0);
                handler.uiBusy = true;
            }
            for (int i = 0; i < 100; ++i)
                plugin.set(999, (switches + i) % 2 ? 1.0 : 0.0);
        });
        ui.join();
        EXPECT_TRUE(handler.terminated.load()) << "never told";
        plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
        plugin = Plugin();
        EXPECT_TRUE(deadline.waitUntil([&] { return handler.refs.load() == 1; })) << handler.refs.load();
    }
}

namespace {

// A host whose component handler owns the plug-in instance: when its last reference goes, it lets
// the plug-in go, from inside whatever call of the plug-in released it.
struct OwningHandler : ScriptedHandler<OwningHandler> {
    IComponentHandler face{&scriptedTable<OwningHandler>};
    std::atomic<int32_t> refs{1};
    Plugin plugin;

    static uint32_t VST3_CALL release(IComponentHandler* f)
    {
        OwningHandler& self = of(f);
        const int32_t left = --self.refs;
        if (left == 0)
            self.plugin = Plugin();
        return static_cast<uint32_t>(left);
    }
    static tresult VST3_CALL restartComponent(IComponentHandler*, int32_t) { return kResultOk; }
};

} // namespace

// The plug-in lets go of the old handler inside setComponentHandler; that handler's last release
// frees the plug-in, which must touch nothing of itself afterwards (AddressSanitizer checks).
TEST(VST3Notifier, AHandlerThatFreesThePluginOnItsLastReleaseIsNoUseAfterFree)
{
    for (const bool withSwitch : {false, true}) {
        SCOPED_TRACE(withSwitch);
        OwningHandler handler;
        handler.plugin = Plugin(norix::createVST3Client(norix::makeClient<lv2test::Lv2TestClient>())->processorFace());
        ASSERT_TRUE(handler.plugin);
        handler.plugin.start(48000.0, 256);
        IEditController* controller = handler.plugin.controller;
        controller->vtbl->setComponentHandler(controller, &handler.face);
        if (withSwitch) {
            ASSERT_EQ(handler.plugin.set(999, 0.5), kResultOk);
        }
        --handler.refs; // the host's own reference goes: the plug-in holds the handler's last ones
        controller->vtbl->setComponentHandler(controller, nullptr);
        EXPECT_FALSE(handler.plugin) << "the handler's last release let the plug-in go";
        EXPECT_EQ(handler.refs.load(), 0);
    }
}

// The module's last exit stops the shared notifier while a controller waits for its turn (the host
// is inside a call into it): nothing will visit it, so its process call tells the switch at once,
// not after half a second of audio.
TEST(VST3Notifier, AControllerLeftWaitingByTheModulesExitIsToldByItsProcessCall)
{
    const testkit::Deadline deadline(wholeTest);
    ComponentHandler handler;
    Plugin plugin(norix::createVST3Client(norix::makeClient<lv2test::Lv2TestClient>())->processorFace());
    ASSERT_TRUE(plugin);
    plugin.start(48000.0, 256);
    plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
    auto& vst3 = norix::ownerOf<norix::VST3Client>(plugin.processor);
    {
        const norix::VST3Client::HostCallScope busy(vst3); // no quiet turn while the host is inside
        ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
        ASSERT_TRUE(vst3.notifierWatches());
        norix::sharednotifier::shutDown(1000);
    }
    EXPECT_FALSE(vst3.notifierWatches()) << "a watch nothing keeps";
    ParameterChanges out;
    AudioBlock block(2, 2, 256);
    block.data.outputParameterChanges = &out.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_FALSE(std::isnan(out.last(999))) << "the first process call after the exit tells the switch";
    EXPECT_TRUE(handler.snapshot().empty());

    // A later switch starts the notifier again.
    ASSERT_EQ(plugin.set(999, 1.0), kResultOk);
    EXPECT_TRUE(handler.waitForCalls(1));
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    plugin = Plugin();
    EXPECT_TRUE(deadline.waitUntil([&] { return handler.refs.load() == 1; })) << "the notifier's call is over";
}

// A turn that found nothing to tell stops watching only in one step with the switch word: a switch
// made since that decision keeps the notifier watching, so no process call takes it meanwhile.
TEST(VST3Notifier, AStaleTurnDoesNotStopWatchingForANewerSwitch)
{
    norix::SwitchNotice notice;
    notice.setHandlerHeld(true);
    notice.watch();
    notice.markSwitched(); // made after the turn decided that nothing waited
    EXPECT_FALSE(notice.stopWatchingUnlessWaited());
    EXPECT_TRUE(notice.notifierWatches());
    EXPECT_FALSE(notice.claimForProcess(false));
    EXPECT_TRUE(notice.claimForNotifier());
    EXPECT_TRUE(notice.stopWatchingUnlessWaited());
    EXPECT_FALSE(notice.notifierWatches());

    notice.watch(); // without a handler nothing waits for the notifier: the process call tells
    notice.setHandlerHeld(false);
    notice.markSwitched();
    EXPECT_TRUE(notice.stopWatchingUnlessWaited());
    EXPECT_TRUE(notice.claimForProcess(false));
}

#endif
