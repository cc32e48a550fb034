// What the controller's notifier promises of its calls to the host: none after terminate, a
// reference of the handler of its own across each restartComponent, and turns at its period, never
// a spin, while it waits for the host to leave its calls. Each turn is observed from the host's side:
// its handler's calls and references, and the notifier's turn count.
#include "formats/vst3/controller_notifier.h"
#include "formats/vst3/interface_slot.h"
#include "formats/vst3/vst3_client.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/vst3_test_host.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#ifndef _WIN32

namespace {

using namespace vst3test;
using namespace std::chrono_literals;

// Waits for done() at most 10 s (a failure's bound, not a measure).
template <typename Done>
bool waitFor(Done done)
{
    return testkit::pollUntil(done, 10s);
}

Plugin makePlugin()
{
    return Plugin(norix::createVST3Client(norix::makeClient<lv2test::Lv2TestClient>())->processorFace());
}

// A plug-in, started at 48 kHz in blocks of 256 frames, that holds the host's handler.
Plugin startedWith(ComponentHandler& handler, FUnknown* context = nullptr)
{
    Plugin plugin = makePlugin();
    if (plugin) {
        plugin.start(48000.0, 256, context);
        plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face);
    }
    return plugin;
}

norix::VST3Client& vst3Of(Plugin& plugin)
{
    return norix::ownerOf<norix::VST3Client>(plugin.processor);
}

// Where the notifier's turns come from.
enum class Turns { sharedThread, hostRunLoop };

const char* nameOf(Turns turns)
{
    return turns == Turns::sharedThread ? "the shared thread" : "the host's run loop";
}

// Counts the shared thread's rounds: an instance of its own whose switch a host call keeps waiting
// turns once in each round, and each round also visits every other controller that waits for a turn.
class SharedThreadRounds {
public:
    SharedThreadRounds() : plugin_(startedWith(handler_))
    {
        open_.emplace(vst3Of(plugin_));
        EXPECT_EQ(plugin_.set(999, 0.5), kResultOk);
    }
    ~SharedThreadRounds()
    {
        open_.reset(); // the switch is told now, and the host lets the handler go once it has been
        EXPECT_TRUE(handler_.waitForCalls(1));
        plugin_.controller->vtbl->setComponentHandler(plugin_.controller, nullptr);
        plugin_ = Plugin();
        EXPECT_TRUE(waitFor([&] { return handler_.refs.load() == 1; }));
    }
    // Waits until `rounds` more rounds have begun.
    bool waitRounds(uint64_t rounds)
    {
        const uint64_t target = vst3Of(plugin_).notifierTurns() + rounds;
        return waitFor([&] { return vst3Of(plugin_).notifierTurns() >= target; });
    }

private:
    ComponentHandler handler_;
    Plugin plugin_;
    std::optional<norix::VST3Client::HostCallScope> open_;
};

} // namespace

// A switch made while the host is inside one of its calls is held back; terminate while that call
// is open stops the notifier for good: once the call has ended, no turn tells the switch through the
// handler (the host may be tearing the controller down), and the next process call tells it instead.
TEST(VST3Notifier, ASwitchHeldBackAtTerminateIsNeverToldByRestartComponent)
{
    for (const Turns turns : {Turns::sharedThread, Turns::hostRunLoop}) {
        SCOPED_TRACE(nameOf(turns));
        TestRunLoop loop;
        ContextWithRunLoop context;
        context.loop = &loop;
        ComponentHandler handler;
        Plugin plugin = startedWith(handler, turns == Turns::hostRunLoop ? &context.face : nullptr);
        ASSERT_TRUE(plugin);
        norix::VST3Client& vst3 = vst3Of(plugin);
        {
            const norix::VST3Client::HostCallScope open(vst3);
            ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
            // The notifier turns over the switch, and holds it back.
            if (turns == Turns::hostRunLoop) {
                for (int tick = 0; tick < 3; ++tick)
                    loop.tick();
            }
            ASSERT_TRUE(waitFor([&] { return vst3.notifierTurns() >= 2; })) << "the notifier does not turn";
            ASSERT_EQ(plugin.component->vtbl->terminate(plugin.component), kResultOk);
        }
        // The host's call has ended: a notifier still turning would tell the switch at its second
        // turn from here.
        if (turns == Turns::hostRunLoop) {
            for (int tick = 0; tick < 3; ++tick)
                loop.tick();
        } else {
            SharedThreadRounds rounds;
            EXPECT_TRUE(rounds.waitRounds(5)) << "the shared thread does not turn";
        }
        EXPECT_EQ(handler.snapshot(), std::vector<std::string>{}) << "told after terminate";

        ParameterChanges out;
        AudioBlock block(2, 2, 256);
        block.data.outputParameterChanges = &out.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        EXPECT_FALSE(std::isnan(out.last(999))) << "the process call after terminate tells the switch";

        plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
        plugin = Plugin();
        EXPECT_TRUE(waitFor([&] { return handler.refs.load() == 1; })) << handler.refs.load();
        EXPECT_EQ(loop.timer, nullptr);
    }
}

namespace {

// What the host sees of its handler object, kept apart from it since the object deletes itself.
struct HandlerFate {
    std::atomic<bool> inRestart{false}, freed{false}, freedInRestart{false};
    std::atomic<int32_t> refsAfterHostsRelease{-1};
};

// A reference-counted host object on the heap, deleted at its last release. Inside restartComponent
// the host takes it back from the controller (clears it, or sets `successor` in its place) and drops
// its own last reference, then goes on with the object: the plug-in's own reference, given back only
// after the call, must be what keeps it alive meanwhile.
struct DroppedHandler : ScriptedHandler<DroppedHandler> {
    IComponentHandler face{&scriptedTable<DroppedHandler>};
    std::atomic<int32_t> refs{1};
    HandlerFate* fate = nullptr;
    Plugin* plugin = nullptr;
    IComponentHandler* successor = nullptr;

    static uint32_t VST3_CALL release(IComponentHandler* f)
    {
        DroppedHandler& self = of(f);
        HandlerFate& fate = *self.fate;
        const int32_t left = --self.refs;
        if (left == 0) {
            fate.freedInRestart = fate.inRestart.load();
            delete &self;
            fate.freed = true;
        }
        return static_cast<uint32_t>(left);
    }
    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t flags)
    {
        DroppedHandler& self = of(f);
        if (flags != kParamValuesChanged)
            return kResultOk;
        HandlerFate& fate = *self.fate;
        fate.inRestart = true;
        IEditController* controller = self.plugin->controller;
        controller->vtbl->setComponentHandler(controller, self.successor);
        release(f); // the host's own reference
        // Used after it was freed (AddressSanitizer reports it) unless the plug-in still holds one.
        fate.refsAfterHostsRelease = self.refs.load();
        fate.inRestart = false;
        return kResultOk;
    }
};

} // namespace

TEST(VST3Notifier, AHandlerTheHostDropsInsideRestartComponentLivesUntilTheCallReturns)
{
    for (const Turns turns : {Turns::sharedThread, Turns::hostRunLoop}) {
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << nameOf(turns) << (replaced ? ", replaced" : ", cleared"));
            TestRunLoop loop;
            ContextWithRunLoop context;
            context.loop = &loop;
            ComponentHandler successor;
            HandlerFate fate;
            Plugin plugin = makePlugin();
            ASSERT_TRUE(plugin);
            plugin.start(48000.0, 256, turns == Turns::hostRunLoop ? &context.face : nullptr);
            auto* handler = new DroppedHandler;
            handler->fate = &fate;
            handler->plugin = &plugin;
            handler->successor = replaced ? &successor.face : nullptr;
            plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler->face);

            ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
            if (turns == Turns::hostRunLoop) {
                for (int tick = 0; tick < 3 && !fate.freed.load(); ++tick)
                    loop.tick();
            }
            ASSERT_TRUE(waitFor([&] { return fate.freed.load(); })) << "the handler was never told, or never let go";
            EXPECT_FALSE(fate.freedInRestart.load()) << "the handler was freed inside the plug-in's call to it";
            EXPECT_EQ(fate.refsAfterHostsRelease.load(), 1) << "the plug-in's own reference across its call";

            plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
            plugin = Plugin();
            EXPECT_TRUE(successor.snapshot().empty());
            EXPECT_TRUE(waitFor([&] { return successor.refs.load() == 1; })) << successor.refs.load();
        }
    }
}

// While the host stays inside one of its calls, a switch waits, and the shared thread comes back for
// it once a period: the turns counted over a span are at most one per period (a loaded machine gives
// fewer, never more). Twice that and two more pass; a notifier that spins makes thousands.
TEST(VST3Notifier, WhileAHostCallStaysOpenTheNotifierTurnsAtItsPeriod)
{
    ComponentHandler handler;
    Plugin plugin = startedWith(handler);
    ASSERT_TRUE(plugin);
    norix::VST3Client& vst3 = vst3Of(plugin);
    {
        const norix::VST3Client::HostCallScope open(vst3);
        ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
        ASSERT_TRUE(waitFor([&] { return vst3.notifierTurns() > 0; })) << "the notifier does not turn";
        const auto begin = std::chrono::steady_clock::now();
        const uint64_t first = vst3.notifierTurns();
        constexpr uint64_t counted = 8;
        ASSERT_TRUE(waitFor([&] { return vst3.notifierTurns() >= first + counted; })) << "the notifier stopped turning";
        const uint64_t turns = vst3.notifierTurns() - first;
        const double periods = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() /
                               norix::ControllerNotifier::periodMs;
        EXPECT_LE(static_cast<double>(turns), 2 * periods + 2) << turns << " turns in " << periods << " periods";
        EXPECT_EQ(handler.restarts.load(), 0) << "told while the host's call was open";
    }
    EXPECT_TRUE(handler.waitForCalls(1)) << "never told once the call ended";
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    plugin = Plugin();
    EXPECT_TRUE(waitFor([&] { return handler.refs.load() == 1; })) << handler.refs.load();
}

// A choice awaits its selector, which only a process call brings: the shared thread turns for it while
// the component is active, sleeps while it is deactivated (a host may leave it so for good), and
// turns again from the activation on, so that the confirming call can still ask for a tell.
TEST(VST3Notifier, AnAwaitedChoiceKeepsTheNotifierTurningOnlyWhileTheComponentIsActive)
{
    ComponentHandler handler;
    Plugin plugin = startedWith(handler);
    ASSERT_TRUE(plugin);
    norix::VST3Client& vst3 = vst3Of(plugin);
    ASSERT_EQ(plugin.set(999, 0.5), kResultOk);
    ASSERT_TRUE(handler.waitForCalls(1)) << "the choice is told";
    const uint64_t told = vst3.notifierTurns();
    ASSERT_TRUE(waitFor([&] { return vst3.notifierTurns() >= told + 3; })) << "no turns while the choice awaits";

    plugin.component->vtbl->setActive(plugin.component, 0);
    ASSERT_TRUE(waitFor([&] { return !vst3.notifierWatches(); })) << "turns on while deactivated";
    const uint64_t asleep = vst3.notifierTurns();
    std::this_thread::sleep_for(4 * std::chrono::milliseconds(norix::ControllerNotifier::periodMs));
    EXPECT_EQ(vst3.notifierTurns(), asleep) << "turns while deactivated";

    plugin.component->vtbl->setActive(plugin.component, 1);
    EXPECT_TRUE(vst3.notifierWatches()) << "activation brings the turns back";
    EXPECT_TRUE(waitFor([&] { return vst3.notifierTurns() >= asleep + 2; }));

    // The call that brings the selector ends the wait: the notifier sleeps again.
    ParameterChanges changes;
    changes.add(999, {{0, 0.5}});
    AudioBlock block(2, 2, 256);
    block.data.inputParameterChanges = &changes.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_TRUE(waitFor([&] { return !vst3.notifierWatches(); })) << "turns on after the wait ended";
    EXPECT_EQ(handler.restarts.load(), 1);
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
    plugin = Plugin();
}

#endif
