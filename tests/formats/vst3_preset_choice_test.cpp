// A factory preset the host chooses on the controller, and the process calls that follow it: the
// call that confirms it and its later frames, the values the host queues with its selector, values
// written to the controller after the choice, automation, restored states and a bank held by a save.
// The adapter runs in-process around the recording test client (every preset holds the defaults: the
// values set before a choice are what it changes). The same in a host modelled on Ardour, through the
// built library: vst3_ardour_model_test.cpp.
#include "client/preset.h"
#include "formats/vst3/controller_notifier.h"
#include "formats/vst3/interface_slot.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/vst3_test_instance.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace vst3test;

constexpr double firstPreset = 0.0, middlePreset = 0.5, lastPreset = 1.0; // of the client's three

std::vector<double> valuesOf(Plugin& plugin, int32_t count)
{
    std::vector<double> values;
    for (int32_t i = 0; i < count; ++i)
        values.push_back(plugin.value(static_cast<ParamID>(i)));
    return values;
}

void expectValues(Plugin& plugin, const std::vector<double>& expected, double tolerance = 1e-9)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(plugin.value(static_cast<ParamID>(i)), expected[i], tolerance) << "parameter " << i;
}

// Each value of `values` at offset 0, then the selector (or the selector first).
ParameterChanges sentBack(const std::vector<double>& values, std::optional<double> selector, bool selectorFirst = false)
{
    ParameterChanges changes;
    if (selector && selectorFirst)
        changes.add(999, {{0, *selector}});
    for (size_t i = 0; i < values.size(); ++i)
        changes.add(static_cast<ParamID>(i), {{0, values[i]}});
    if (selector && !selectorFirst)
        changes.add(999, {{0, *selector}});
    return changes;
}

// A host that re-reads the controller's values when told of a switch (Ardour does): each
// restartComponent records what it read of parameter 3. It is the plug-in's component handler while
// it lives.
struct ReReadingHost : ScriptedHandler<ReReadingHost> {
    IComponentHandler face{&scriptedTable<ReReadingHost>};
    std::atomic<int32_t> refs{1};
    IEditController* controller = nullptr;

    explicit ReReadingHost(Plugin& plugin) : controller(plugin.controller)
    {
        EXPECT_EQ(controller->vtbl->setComponentHandler(controller, &face), kResultOk);
    }
    // As a host does before it lets its handler go: once the plug-in gave back every reference.
    ~ReReadingHost()
    {
        controller->vtbl->setComponentHandler(controller, nullptr);
        EXPECT_TRUE(editorhost::waitUntil([&] { return refs.load() == 1; })) << "the notifier's call outlives the host";
    }
    ReReadingHost(const ReReadingHost&) = delete;
    ReReadingHost& operator=(const ReReadingHost&) = delete;
    std::mutex lock;
    std::vector<double> reads;

    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t)
    {
        ReReadingHost& self = of(f);
        const double value = self.controller->vtbl->getParamNormalized(self.controller, 3);
        const std::lock_guard<std::mutex> guard(self.lock);
        self.reads.push_back(value);
        return kResultOk;
    }
    std::vector<double> snapshot()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return reads;
    }
};

// Holds the preset bank from the first chunk a process call renders to the end of the call, as a
// state saved on another thread all through it would.
struct BankTakenAfterTheFirstChunk {
    explicit BankTakenAfterTheFirstChunk(lv2test::Lv2TestClient& client)
    {
        client.onRender = [this](testclient::TestClient& self, int32_t) {
            if (!held)
                held.emplace(self.presetBank().waitForAccess());
        };
    }
    std::optional<norix::BankAccess> held;
};

} // namespace

// Once the host has heard of its choice, what it queued with its selector is its own word: every
// value applies at its point, before or after the selector in the queue, at the selector's frame or
// later in the call (a ramp toward it), whichever value it holds (one set back to its value from
// before the choice, or the stepped Mode's control at 0.21, stored as 0.2), and whenever the call
// comes: next, after a call without changes, while the UI side holds the bank (a state saved on
// another thread), in a call whose later frames find the bank taken by such a save, or in a
// parameter flush. The selector itself changes nothing, and the values stand in the saved state.
TEST(VST3Client, AfterTheHostHeardOfItsChoiceItsQueueAppliesInOrder)
{
    enum class Confirmed { next, afterAnEmptyCall, whileTheBankIsBusy, whileASaveTakesTheBankAfterTheFirstChunk, inAFlush };
    const std::map<ParamID, double> sent{{1, 0.21}, {2, 0.9}, {3, 0.9}};
    for (const Confirmed confirmed : {Confirmed::next, Confirmed::afterAnEmptyCall, Confirmed::whileTheBankIsBusy,
                                      Confirmed::whileASaveTakesTheBankAfterTheFirstChunk, Confirmed::inAFlush})
    for (const int32_t valuesAt : {0, 100, 700})
    for (const bool selectorFirst : {true, false}) {
        if (confirmed == Confirmed::inAFlush && valuesAt > 0)
            continue; // a flush has no frames
        SCOPED_TRACE(testing::Message() << "confirmed " << static_cast<int>(confirmed) << ", values at frame "
                                        << valuesAt << ", selector first " << selectorFirst);
        auto [client, plugin] = makeInstance();
        plugin.start();
        ReReadingHost host(plugin);
        AudioBlock empty(2, 2, 64);
        ASSERT_EQ(plugin.process(empty), kResultOk); // audio runs
        for (const auto& [id, value] : sent)
            ASSERT_EQ(plugin.set(id, value), kResultOk); // the first preset as the user left it
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        ASSERT_NE(plugin.value(3), 0.9);
        ASSERT_TRUE(editorhost::waitUntil([&] { return !host.snapshot().empty(); })) << "never told";
        std::vector<double> expected = valuesOf(plugin, client->parameterCount());
        for (const auto& [id, value] : sent)
            expected[id] = id == 1 ? 0.2 : value;

        if (confirmed == Confirmed::afterAnEmptyCall) {
            ASSERT_EQ(plugin.process(empty), kResultOk);
        }
        ParameterChanges changes;
        if (selectorFirst)
            changes.add(999, {{0, lastPreset}});
        for (const auto& [id, value] : sent)
            changes.add(id, {{valuesAt, value}});
        if (!selectorFirst)
            changes.add(999, {{0, lastPreset}});
        const bool twoChunks = confirmed == Confirmed::whileASaveTakesTheBankAfterTheFirstChunk || valuesAt > 0;
        AudioBlock block(2, 2, confirmed == Confirmed::inAFlush ? 0 : twoChunks ? 1024 : 64);
        block.data.inputParameterChanges = &changes.face;
        if (confirmed == Confirmed::whileTheBankIsBusy) {
            const norix::BankAccess saving = client->presetBank().waitForAccess();
            ASSERT_EQ(plugin.process(block), kResultOk);
        } else if (confirmed == Confirmed::whileASaveTakesTheBankAfterTheFirstChunk) {
            BankTakenAfterTheFirstChunk saving(*client);
            ASSERT_EQ(plugin.process(block), kResultOk); // two chunks of 512 frames
            ASSERT_TRUE(saving.held);
            client->onRender = nullptr;
        } else {
            ASSERT_EQ(plugin.process(block), kResultOk);
        }
        for (int call = 0; call < 3; ++call)
            ASSERT_EQ(plugin.process(empty), kResultOk);
        expectValues(plugin, expected, 1e-7);
        EXPECT_EQ(client->presetBank().currentIndex(), 2);
        MemoryStream saved(plugin.state());
        auto [otherClient, other] = makeInstance();
        other.start();
        ASSERT_EQ(other.restore(saved), kResultOk);
        expectValues(other, expected, 1e-7); // states hold floats
    }
}

// A value written to the controller after a choice stands: right after it (Ardour's GUI writes back,
// in the same breath, a value it last reset or typed), once the host heard of the choice, or by the
// plug-in's own editor.
TEST(VST3Client, AValueWrittenToTheControllerAfterAChoiceStands)
{
    enum class Written { rightAfter, afterTheTell, byTheEditor };
    for (const Written written : {Written::rightAfter, Written::afterTheTell, Written::byTheEditor}) {
        SCOPED_TRACE(static_cast<int>(written));
        auto [client, plugin] = makeInstance();
        plugin.start();
        ReReadingHost host(plugin);
        ParameterChanges out;
        processReportingInto(plugin, out);
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        if (written == Written::afterTheTell) {
            ASSERT_TRUE(editorhost::waitUntil([&] { return !host.snapshot().empty(); })) << "never told";
        }
        if (written == Written::byTheEditor) {
            ASSERT_TRUE(client->parameter(3).applyHostNormalizedValue(0.9)); // as the editor's knob does
        } else {
            ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
        }
        ParameterChanges confirmation = sentBack({}, lastPreset);
        processReportingInto(plugin, out, &confirmation);
        processReportingInto(plugin, out);
        EXPECT_NEAR(plugin.value(3), 0.9, 1e-7);
    }
}

// A selector for a preset the host did not choose on the controller is automation: it switches the
// preset at its point, and the call's values apply. It ends the wait for the host's own choice, whose
// selector, arriving later, is automation too.
TEST(VST3Client, AutomationSwitchesAtItsPointAndEndsTheWait)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ParameterChanges out;
    processReportingInto(plugin, out);
    ASSERT_EQ(plugin.set(999, middlePreset), kResultOk); // the host's own choice, awaiting its selector
    ParameterChanges automation;
    automation.add(4, {{0, 0.7}});
    automation.add(999, {{0, lastPreset}});
    processReportingInto(plugin, out, &automation);
    EXPECT_EQ(client->presetBank().currentIndex(), 2);
    EXPECT_NEAR(plugin.value(4), 0.7, 1e-7) << "a point at the switch's frame applies after it";

    ParameterChanges late = sentBack({}, middlePreset);
    processReportingInto(plugin, out, &late);
    EXPECT_EQ(client->presetBank().currentIndex(), 1) << "the host's late selector confirmed instead of switching";
}

// The UI side choosing another preset, or restoring a state, between the frames of the call that
// confirms a choice: the later frames sample the confirmed selector and the values read before it
// again, and neither brings them back over what the UI side did.
TEST(VST3Client, WhatTheUISideDoesDuringTheConfirmingCallStands)
{
    auto [otherClient, other] = makeInstance(); // the restored state: the first preset, edited
    other.start();
    ASSERT_EQ(other.set(3, 0.7), kResultOk);
    const std::vector<uint8_t> state = other.state();

    enum class During { choice, restore };
    for (const During during : {During::choice, During::restore}) {
        SCOPED_TRACE(static_cast<int>(during));
        auto [client, plugin] = makeInstance();
        plugin.start();
        const int32_t count = client->parameterCount();
        ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
        const std::vector<double> stale = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);

        MemoryStream restored(state);
        bool done = false;
        client->onRender = [&](testclient::TestClient&, int32_t) {
            if (std::exchange(done, true))
                return;
            if (during == During::choice)
                ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
            else
                ASSERT_EQ(plugin.restore(restored), kResultOk);
        };
        ParameterChanges confirmation = sentBack(stale, lastPreset);
        AudioBlock block(2, 2, 1024); // two chunks of 512 frames
        block.data.inputParameterChanges = &confirmation.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        client->onRender = nullptr;

        if (during == During::choice) {
            EXPECT_EQ(client->presetBank().currentIndex(), 1);
            EXPECT_NEAR(plugin.value(3), 0.25, 1e-9);
        } else {
            EXPECT_EQ(client->presetBank().currentIndex(), 0);
            EXPECT_NEAR(plugin.value(3), 0.7, 1e-7);
        }
    }
}

// A state the host restores while its preset choice still awaits confirmation stands against the
// selector the host queued before it (Ardour loads a user preset so after a factory one): whichever
// preset the state was saved under, whether the host sends the selector alone, with the restored
// values it read back, or in a parameter flush. Nothing of it is told back. A state refused as
// malformed leaves the choice as it was.
TEST(VST3Client, AStateRestoredOverAnAwaitedChoiceStandsAgainstItsQueuedSelector)
{
    enum class Sent { selector, withTheRestoredValues, inAFlush };
    for (const double statePreset : {firstPreset, lastPreset})
    for (const Sent sent : {Sent::selector, Sent::withTheRestoredValues, Sent::inAFlush})
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(testing::Message() << "state at " << statePreset << ", sent " << static_cast<int>(sent)
                                        << (refused ? ", refused" : ""));
        auto [otherClient, other] = makeInstance(); // the state: a preset, edited
        other.start();
        ASSERT_EQ(other.set(999, statePreset), kResultOk);
        ASSERT_EQ(other.set(3, 0.9), kResultOk);
        ASSERT_EQ(other.set(4, 0.6), kResultOk);
        const std::vector<double> stateValues = valuesOf(other, otherClient->parameterCount());
        MemoryStream saved(other.state());
        if (refused)
            saved.bytes.resize(saved.bytes.size() / 2);

        auto [client, plugin] = makeInstance();
        plugin.start();
        const int32_t count = client->parameterCount();
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk); // awaits the host's confirmation
        const std::vector<double> chosen = valuesOf(plugin, count);
        ASSERT_EQ(plugin.restore(saved), refused ? kResultFalse : kResultOk);
        ASSERT_EQ(plugin.controller->vtbl->setComponentState(plugin.controller, &saved.face), kResultOk);

        ParameterChanges confirmation = sent == Sent::withTheRestoredValues
                                            ? sentBack(refused ? chosen : stateValues, lastPreset)
                                            : sentBack({}, lastPreset);
        ParameterChanges out;
        AudioBlock block(2, 2, sent == Sent::inAFlush ? 0 : 64);
        block.data.inputParameterChanges = &confirmation.face;
        block.data.outputParameterChanges = &out.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        ParameterChanges later;
        processReportingInto(plugin, later);
        processReportingInto(plugin, later);

        if (refused) {
            expectValues(plugin, chosen, 1e-7);
            continue;
        }
        expectValues(plugin, stateValues, 1e-7); // states hold floats
        EXPECT_DOUBLE_EQ(plugin.value(999), statePreset);
        EXPECT_TRUE(out.queues.empty() && later.queues.empty()) << "the restored state is told back";
    }
}

// A switch by automation (the host automates the selector) with points of other parameters: a point at
// the switch's point, or later, applies after the switch, also where the bank is busy at that frame
// (the switch then comes at a later frame) or was busy all through the call before (the switch then
// comes before every point of the next call, also at a later frame of it); a point before the
// switch's gives way to the preset. With two selector points each switch counts from its own.
TEST(VST3Client, PointsFromAnAutomatedSwitchsPointOnApplyAfterTheSwitch)
{
    enum class Bank { free, busyAtTheFirstChunk, busyAllThroughTheCallBefore, busyThroughTheCallBeforeAndTheFirstChunk };
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> selector;
        int32_t pointAt;
        Bank bank;
        double expected;
    };
    const double point = 0.7, preset = 0.25; // every preset holds the defaults
    const std::vector<Case> cases = {
        {"both at frame 0", {{0, lastPreset}}, 0, Bank::free, point},
        {"both at frame 300", {{300, lastPreset}}, 300, Bank::free, point},
        {"the point before the switch's", {{300, lastPreset}}, 100, Bank::free, preset},
        {"the bank busy at the switch's frame", {{0, lastPreset}}, 0, Bank::busyAtTheFirstChunk, point},
        {"the switch carried from the call before", {{0, lastPreset}}, 0, Bank::busyAllThroughTheCallBefore, point},
        {"the switch carried from frame 300 of the call before to a later frame", {{300, lastPreset}}, 0,
         Bank::busyThroughTheCallBeforeAndTheFirstChunk, point},
        {"the point between two switches", {{100, middlePreset}, {700, lastPreset}}, 400, Bank::free, preset},
        {"the point at the first of two selector points", {{100, lastPreset}, {700, lastPreset}}, 100, Bank::free,
         point},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto [client, plugin] = makeInstance();
        plugin.start(44100.0, 1024);
        ParameterChanges selector, changes;
        selector.add(999, test.selector);
        std::optional<norix::BankAccess> saving;
        if (test.bank == Bank::busyAllThroughTheCallBefore || test.bank == Bank::busyThroughTheCallBeforeAndTheFirstChunk) {
            saving.emplace(client->presetBank().waitForAccess());
            AudioBlock before(2, 2, 512);
            before.data.inputParameterChanges = &selector.face;
            ASSERT_EQ(plugin.process(before), kResultOk);
            ASSERT_EQ(client->presetBank().currentIndex(), 0);
            if (test.bank == Bank::busyAllThroughTheCallBefore)
                saving.reset();
        } else {
            changes.add(999, test.selector);
        }
        changes.add(4, {{test.pointAt, point}});
        if (test.bank == Bank::busyAtTheFirstChunk)
            saving.emplace(client->presetBank().waitForAccess());
        client->onRender = [&](testclient::TestClient&, int32_t) { saving.reset(); };
        AudioBlock block(2, 2, 1024); // two chunks of 512 frames
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        client->onRender = nullptr;
        EXPECT_EQ(client->presetBank().currentIndex(), 2);
        EXPECT_NEAR(plugin.value(4), test.expected, 1e-7);
    }
}

// A host that sets the selector on the controller and never sends it on to the process call: once
// it has heard of its latest choice, its first call without a selector ends the wait for all of
// them, and a later selector for an earlier choice is automation, which switches. A host that has
// heard nothing yet (no handler) may still send it: the wait goes on.
TEST(VST3Client, AChoiceTheHostNeverSendsOnStopsAwaitingAtItsFirstCallWithoutIt)
{
    for (const bool heard : {true, false}) {
        SCOPED_TRACE(heard);
        auto [client, plugin] = makeInstance();
        plugin.start();
        std::optional<ReReadingHost> host;
        if (heard)
            host.emplace(plugin);
        for (const double preset : {middlePreset, lastPreset}) {
            const size_t reads = host ? host->snapshot().size() : 0;
            ASSERT_EQ(plugin.set(999, preset), kResultOk);
            if (host) {
                ASSERT_TRUE(editorhost::waitUntil([&] { return host->snapshot().size() > reads; })) << "never told";
            }
        }
        ParameterChanges out;
        processReportingInto(plugin, out);
        ParameterChanges automation = sentBack({}, middlePreset);
        processReportingInto(plugin, out, &automation);
        EXPECT_EQ(client->presetBank().currentIndex(), heard ? 1 : 2);
    }
}

// Automation of plain parameters, however far from what the host heard, asks for no tell: the host
// sent the values itself.
TEST(VST3Client, PlainAutomationAsksForNoTell)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ReReadingHost host(plugin);
    ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
    ASSERT_TRUE(editorhost::waitUntil([&] { return !host.snapshot().empty(); })) << "never told";
    ParameterChanges out, confirmation = sentBack({}, lastPreset);
    processReportingInto(plugin, out, &confirmation);
    for (const double value : {0.9, 0.1, 0.6}) {
        ParameterChanges automation = sentBack({0.3, 0.4, 0.5, value}, std::nullopt);
        processReportingInto(plugin, out, &automation);
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * norix::ControllerNotifier::periodMs));
        processReportingInto(plugin, out);
    }
    EXPECT_EQ(host.snapshot().size(), 1u);
    EXPECT_TRUE(out.queues.empty()) << "told as output changes";
}

// Hosts list the presets as factory presets: a preset chosen gives its factory values, also chosen
// again after an edit or after a state the host restored over it (a user preset saved under it); the
// selector's current value sent again (a host's write-back to the controller, constant automation)
// keeps every edit, and a restored state too.
TEST(VST3Client, AFactoryPresetGivesItsFactoryValuesAndItsSelectorSentAgainKeepsEveryEdit)
{
    auto [otherClient, other] = makeInstance(); // a user preset: the middle preset, edited
    other.start();
    ASSERT_EQ(other.set(999, middlePreset), kResultOk);
    ASSERT_EQ(other.set(3, 0.7), kResultOk);
    MemoryStream saved(other.state());

    auto [client, plugin] = makeInstance();
    plugin.start();
    const double factory = plugin.value(3);
    ParameterChanges out;
    const auto sendAgain = [&](double expected) {
        ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
        EXPECT_NEAR(plugin.value(3), expected, 1e-7) << "written back to the controller";
        for (int call = 0; call < 2; ++call) { // the first may confirm a choice, the second is automation
            ParameterChanges constant = sentBack({}, middlePreset);
            processReportingInto(plugin, out, &constant);
            EXPECT_NEAR(plugin.value(3), expected, 1e-7) << "constant automation, call " << call;
        }
    };
    ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
    ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
    sendAgain(0.9);
    ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
    ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
    EXPECT_NEAR(plugin.value(3), factory, 1e-9) << "chosen again after an edit";

    ASSERT_EQ(plugin.restore(saved), kResultOk);
    ParameterChanges constant = sentBack({}, middlePreset);
    processReportingInto(plugin, out, &constant);
    EXPECT_NEAR(plugin.value(3), 0.7, 1e-7) << "constant automation over the restored state";
    ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
    EXPECT_NEAR(plugin.value(3), factory, 1e-9) << "chosen again after the restored state";
    ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
    sendAgain(0.9);
}

// Choices the UI side makes while a process call confirms an earlier one keep their waits: the
// selector of one of them, queued by the host and arriving later, confirms it and switches nothing.
TEST(VST3Client, ChoicesMadeDuringACallThatConfirmsAnEarlierOneKeepTheirWaits)
{
    auto [client, plugin] = makeInstance();
    plugin.start(44100.0, 1024);
    ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
    bool done = false;
    client->onRender = [&](testclient::TestClient&, int32_t) {
        if (std::exchange(done, true))
            return;
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        ASSERT_EQ(plugin.set(999, firstPreset), kResultOk);
    };
    ParameterChanges out, confirmation = sentBack({}, middlePreset);
    processReportingInto(plugin, out, &confirmation);
    client->onRender = nullptr;
    ASSERT_EQ(client->presetBank().currentIndex(), 0);
    ParameterChanges late = sentBack({}, lastPreset);
    processReportingInto(plugin, out, &late);
    EXPECT_EQ(client->presetBank().currentIndex(), 0) << "the queued selector of a choice made meanwhile switched";
}

// The call that confirms a choice and brings a value other than what the host heard, however close
// (a hundredth off), keeps the choice awaited until it is over, so the notifier still watches to tell
// the host again, however long the call takes, and in a parameter flush too: the host re-reads (not
// as output changes, which a host may not read).
TEST(VST3Client, AConfirmingCallThatAsksForAnotherTellIsToldHoweverLongItTakes)
{
    const double heard = 0.25; // the last preset's value of parameter 3
    for (const double sent : {0.9, heard + 0.01})
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(testing::Message() << "sent " << sent << (flush ? " in a flush" : ""));
        auto [client, plugin] = makeInstance();
        plugin.start();
        ReReadingHost host(plugin);
        ParameterChanges out;
        processReportingInto(plugin, out);
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        ASSERT_TRUE(editorhost::waitUntil([&] { return !host.snapshot().empty(); })) << "never told";
        ASSERT_NEAR(host.snapshot().back(), heard, 1e-9);
        bool slept = false;
        client->onRender = [&](testclient::TestClient&, int32_t) {
            if (!std::exchange(slept, true))
                std::this_thread::sleep_for(std::chrono::milliseconds(4 * norix::ControllerNotifier::periodMs));
        };
        ParameterChanges confirmation;
        confirmation.add(3, {{0, sent}});
        confirmation.add(999, {{0, lastPreset}});
        AudioBlock block(2, 2, flush ? 0 : 64);
        block.data.inputParameterChanges = &confirmation.face;
        block.data.outputParameterChanges = &out.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        client->onRender = nullptr;
        EXPECT_TRUE(editorhost::waitUntil([&] { return host.snapshot().size() == 2; })) << "not told again";
        EXPECT_NEAR(host.snapshot().back(), sent, 1e-7);
        EXPECT_TRUE(out.queues.empty()) << "told as output changes";
    }
}

// A switch by automation carried over from a call the bank was busy for, landing at a later frame of
// the call that confirms the host's own choice: the values that call left out (the host's read-back
// of what it heard before) stay out when the call's values apply again after the switch.
TEST(VST3Client, AQueueLeftOutStaysOutWhenACarriedSwitchLands)
{
    auto [otherClient, other] = makeInstance(); // what the host last heard: a restored state
    other.start();
    ASSERT_EQ(other.set(3, 0.9), kResultOk);
    MemoryStream saved(other.state());

    auto [client, plugin] = makeInstance();
    plugin.start(44100.0, 1024);
    ASSERT_EQ(plugin.restore(saved), kResultOk);
    std::optional<norix::BankAccess> saving(client->presetBank().waitForAccess());
    ParameterChanges automation = sentBack({}, lastPreset);
    AudioBlock before(2, 2, 64);
    before.data.inputParameterChanges = &automation.face;
    ASSERT_EQ(plugin.process(before), kResultOk); // the switch waits for the bank
    saving.reset();
    ASSERT_EQ(plugin.set(999, middlePreset), kResultOk); // the host's own choice, not yet heard of

    ParameterChanges confirmation;
    confirmation.add(3, {{0, 0.9}}); // read back before the host heard of its choice
    confirmation.add(999, {{0, middlePreset}});
    saving.emplace(client->presetBank().waitForAccess());
    client->onRender = [&](testclient::TestClient&, int32_t) { saving.reset(); };
    AudioBlock block(2, 2, 1024); // two chunks of 512 frames: the switch lands at the second
    block.data.inputParameterChanges = &confirmation.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    client->onRender = nullptr;
    EXPECT_EQ(client->presetBank().currentIndex(), 2);
    EXPECT_NEAR(plugin.value(3), 0.25, 1e-9) << "the read-back came back after the switch";
}

namespace {

// On the first change of the parameter it listens to, runs once on the thread that made it.
struct FirstChange : norix::IParameterListener {
    std::function<void()> action;
    bool done = false;
    void parameterValueChanged(norix::Parameter&) override
    {
        if (!std::exchange(done, true))
            action();
    }
    void parameterEditBegan(norix::Parameter&) override {}
    void parameterEditEnded(norix::Parameter&) override {}
};

} // namespace

// A preset chosen on the controller while a process call runs comes out whole, over every value the
// call brings, queued before the choice: chosen (on another thread) while the call applies the values
// of one frame, and that frame goes on writing after the choice's own writes; or chosen between two
// frames (in the host's own pace), with values and a switch by automation at later points. The
// bypass, no preset's value, still follows its points.
TEST(VST3Client, APresetChosenDuringAProcessCallComesOutWhole)
{
    enum class Chosen { whileAFrameApplies, betweenFrames };
    for (const Chosen chosen : {Chosen::whileAFrameApplies, Chosen::betweenFrames}) {
        SCOPED_TRACE(static_cast<int>(chosen));
        auto [client, plugin] = makeInstance();
        plugin.start(44100.0, 1024);
        const int32_t count = client->parameterCount();
        const int32_t at = chosen == Chosen::whileAFrameApplies ? 0 : 600;
        ParameterChanges changes; // what the host queued before the choice: another preset's values
        for (int32_t i = 3; i < count; ++i)
            changes.add(static_cast<ParamID>(i), {{at, 0.9}});
        changes.add(998, {{at, 1.0}});
        if (chosen == Chosen::betweenFrames)
            changes.add(999, {{at, middlePreset}});

        std::thread choosing;
        FirstChange listener;
        listener.action = [&] {
            // The choice writes its values and returns while this frame is still applying its own.
            choosing = std::thread([&] { EXPECT_EQ(plugin.set(999, lastPreset), kResultOk); });
            const testkit::Deadline deadline(std::chrono::seconds(10));
            while (client->presetBank().currentIndex() != 2 && !deadline.passed())
                std::this_thread::yield();
        };
        if (chosen == Chosen::whileAFrameApplies) {
            client->parameter(3).attachListener(listener);
        } else {
            client->onRender = [&](testclient::TestClient&, int32_t) {
                if (!std::exchange(listener.done, true)) {
                    ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
                }
            };
        }
        AudioBlock block(2, 2, 1024); // two chunks of 512 frames
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        if (choosing.joinable())
            choosing.join();
        client->parameter(3).detachListener(listener);
        client->onRender = nullptr;
        ASSERT_TRUE(listener.done);
        EXPECT_EQ(client->presetBank().currentIndex(), 2);
        for (int32_t i = 3; i < count; ++i)
            EXPECT_NEAR(plugin.value(static_cast<ParamID>(i)), 0.25, 1e-9) << "parameter " << i;
        EXPECT_EQ(plugin.value(998), 1.0);
    }
}
