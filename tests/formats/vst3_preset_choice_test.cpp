// A factory preset the host chooses on the controller, in every order of the calls that may follow
// it: the confirming process call and its later frames, values read before the choice, edits after
// it, choices in a row, restored states and a bank held by a save. The adapter runs in-process
// around the recording test client (every preset holds the defaults: the values set before a choice
// are what it changes).
#include "client/preset.h"
#include "formats/vst3/interface_slot.h"
#include "tests/formats/vst3_test_instance.h"
#include "tests/testkit/polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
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

// A host that keeps its controller apart from its processor sends the values it read back to the
// process call (Ardour does, after a restart). Values read before the host chose a preset on its
// UI side, arriving in the process call that confirms that choice, are older than the choice: the
// preset's values stand, and its stored values are not overwritten by them, whenever the host confirms.
TEST(VST3Client, ValuesReadBeforeTheHostChoseAPresetDoNotOverwriteIt)
{
    // When the host confirms its choice: in the next process call, after a process call without
    // changes (an audio cycle between its choice and its queued values), while the UI side holds the
    // bank (a state saved on another thread), when the confirmation waits for the next process call,
    // or in a call whose later frames find the bank taken by such a save. The host may also write
    // the values it held back to the controller right after its choice (Ardour does, for those it
    // changed itself since it last read them); its control of a stepped parameter may hold a value
    // between the steps (Mode at 0.21, stored as 0.2).
    enum class Confirmed { next, afterAnEmptyCall, whileTheBankIsBusy, whileASaveTakesTheBankAfterTheFirstChunk };
    const std::map<ParamID, double> hostHeld{{1, 0.21}, {2, 0.9}, {3, 0.9}};
    for (const Confirmed confirmed : {Confirmed::next, Confirmed::afterAnEmptyCall, Confirmed::whileTheBankIsBusy,
                                      Confirmed::whileASaveTakesTheBankAfterTheFirstChunk}) {
        for (const bool staleFirst : {true, false})
        for (const bool writtenBack : {false, true}) {
            SCOPED_TRACE(testing::Message() << "confirmed " << static_cast<int>(confirmed) << ", stale first " << staleFirst
                                            << ", written back " << writtenBack);
            auto [client, plugin] = makeInstance();
            plugin.start();
            const int32_t count = client->parameterCount();
            for (const auto& [id, value] : hostHeld)
                ASSERT_EQ(plugin.set(id, value), kResultOk); // the first preset as the user left it
            std::vector<double> stale = valuesOf(plugin, count);
            for (const auto& [id, value] : hostHeld)
                stale[id] = value; // what the host's own controls hold
            ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
            const std::vector<double> chosen = valuesOf(plugin, count);
            ASSERT_NE(stale[3], chosen[3]);
            ASSERT_NEAR(chosen[1], 0.4, 1e-9);
            if (writtenBack) {
                for (const auto& [id, value] : hostHeld)
                    ASSERT_EQ(plugin.set(id, value), kResultOk);
            }

            AudioBlock empty(2, 2, 64);
            if (confirmed == Confirmed::afterAnEmptyCall) {
                ASSERT_EQ(plugin.process(empty), kResultOk);
            }
            ParameterChanges changes = sentBack(stale, lastPreset, !staleFirst);
            AudioBlock block(2, 2, confirmed == Confirmed::whileASaveTakesTheBankAfterTheFirstChunk ? 1024 : 64);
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
            ASSERT_EQ(plugin.process(empty), kResultOk);
            expectValues(plugin, chosen);
            const std::vector<uint8_t> saved = plugin.state(); // what a session keeps is the preset
            ASSERT_EQ(plugin.set(999, firstPreset), kResultOk);
            ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
            expectValues(plugin, chosen);
            MemoryStream reloaded(saved);
            ASSERT_EQ(plugin.restore(reloaded), kResultOk);
            expectValues(plugin, chosen, 1e-7); // states hold floats
        }
    }
}

// Once the host has confirmed its choice, what it sends in later calls is its own, even a value equal
// to one from before the choice, and a selector for the running preset reloads nothing.
TEST(VST3Client, AfterTheConfirmationTheHostsValuesStand)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    const int32_t count = client->parameterCount();
    ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
    const std::vector<double> stale = valuesOf(plugin, count);
    ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
    ParameterChanges confirmation = sentBack(stale, lastPreset), later, laterWithSelector;
    ParameterChanges out;
    processReportingInto(plugin, out, &confirmation);
    ASSERT_NEAR(plugin.value(3), 0.25, 1e-9);
    later.add(3, {{0, 0.9}});
    processReportingInto(plugin, out, &later);
    EXPECT_NEAR(plugin.value(3), 0.9, 1e-6);
    laterWithSelector.add(4, {{0, 0.7}});
    laterWithSelector.add(999, {{0, lastPreset}});
    processReportingInto(plugin, out, &laterWithSelector);
    EXPECT_NEAR(plugin.value(3), 0.9, 1e-6);
    EXPECT_NEAR(plugin.value(4), 0.7, 1e-6);
}

// Two choices before the host processes: the values it held before either of them are read back, the
// edit made after the second stands, and one made between the two gives way to the second.
TEST(VST3Client, ChoicesInARowTakeTheValuesFromBeforeEachAsReadBack)
{
    enum class Sent { heldBeforeTheFirst, readAfterTheFirst };
    for (const Sent sent : {Sent::heldBeforeTheFirst, Sent::readAfterTheFirst}) {
        SCOPED_TRACE(static_cast<int>(sent));
        auto [client, plugin] = makeInstance();
        plugin.start();
        const int32_t count = client->parameterCount();
        ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
        ASSERT_EQ(plugin.set(5, 0.8), kResultOk);
        const std::vector<double> beforeTheFirst = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
        ASSERT_EQ(plugin.set(4, 0.7), kResultOk); // between the choices
        const std::vector<double> afterTheFirst = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        std::vector<double> expected = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(6, 0.6), kResultOk); // after them
        expected[6] = 0.6;

        ParameterChanges confirmation =
            sentBack(sent == Sent::heldBeforeTheFirst ? beforeTheFirst : afterTheFirst, lastPreset);
        ParameterChanges out;
        processReportingInto(plugin, out, &confirmation);
        processReportingInto(plugin, out);
        expectValues(plugin, expected, 1e-7);
        EXPECT_EQ(client->presetBank().currentIndex(), 2);
    }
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

#ifndef _WIN32 // there the controller's thread timer tells a switch, not the process call
// The host hears of the values it sent that a confirmation put back to the preset's, so that what it
// shows and saves is what plays, at each confirmation; a confirmation that changed none of them tells
// nothing.
TEST(VST3Client, TheHostHearsOfItsValuesThatAConfirmationReplaced)
{
    for (const bool readBack : {true, false}) {
        SCOPED_TRACE(readBack);
        auto [client, plugin] = makeInstance();
        plugin.start();
        for (const double preset : {lastPreset, middlePreset}) {
            ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
            ASSERT_EQ(plugin.set(999, preset), kResultOk);
            ASSERT_NE(plugin.value(3), 0.9);
            ParameterChanges switched;
            processReportingInto(plugin, switched); // without a handler the process call tells the switch
            ASSERT_FALSE(switched.queues.empty());

            ParameterChanges confirmation, out;
            if (readBack)
                confirmation.add(3, {{0, 0.9}});
            confirmation.add(999, {{0, preset}});
            processReportingInto(plugin, out, &confirmation);
            if (readBack)
                expectEveryValueReported(plugin, out, client->parameterCount());
            else
                EXPECT_TRUE(out.queues.empty());
        }
    }
}
#endif

#ifndef _WIN32 // there the notifier's thread timer fires only in a message loop, which the test does not run
// A host that re-reads the controller's values when told of a switch (Ardour does): each
// restartComponent records what it read of parameter 3.
struct ReReadingHost : ScriptedHandler<ReReadingHost> {
    IComponentHandler face{&scriptedTable<ReReadingHost>};
    std::atomic<int32_t> refs{1};
    IEditController* controller = nullptr;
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

// While audio runs, the host hears of its own choice only once a process call has confirmed it. A
// host that wrote its value from before the choice back to the controller (Ardour does) and re-read
// it before the confirmation would show that value while the preset's plays, and would take the
// preset's value, told later, over whatever the user set meanwhile.
TEST(VST3Client, TheHostHearsOfItsChoiceOnceTheConfirmationSettledTheValues)
{
    using namespace std::chrono_literals;
    auto [client, plugin] = makeInstance();
    plugin.start();
    ReReadingHost host;
    host.controller = plugin.controller;
    ASSERT_EQ(plugin.controller->vtbl->setComponentHandler(plugin.controller, &host.face), kResultOk);
    ParameterChanges out;
    processReportingInto(plugin, out); // audio runs
    ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
    ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
    const double preset = plugin.value(3);
    ASSERT_EQ(plugin.set(3, 0.9), kResultOk); // written back
    // Long enough for the notifier to tell a switch that nothing holds back.
    const auto& adapter = norix::ownerOf<norix::VST3Client>(plugin.processor);
    const uint64_t turns = adapter.notifierTurns() + 4;
    ASSERT_TRUE(testkit::pollUntil([&] { return !host.snapshot().empty() || adapter.notifierTurns() >= turns; }, 10s));

    ParameterChanges confirmation;
    confirmation.add(3, {{0, 0.9}});
    confirmation.add(999, {{0, lastPreset}});
    processReportingInto(plugin, out, &confirmation);
    ASSERT_TRUE(testkit::pollUntil([&] { return !host.snapshot().empty(); }, 10s));
    EXPECT_NEAR(plugin.value(3), preset, 1e-9);
    EXPECT_EQ(host.snapshot(), std::vector<double>{preset}) << "the host read a value that did not stay";
    ASSERT_EQ(plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr), kResultOk);
}
#endif

// A state the host restores while its preset choice still awaits confirmation stands against the
// selector the host queued before it (Ardour loads a user preset so after a factory one): whichever
// preset the state was saved under, whether the host sends the selector alone, with the restored
// values it read back, or in a parameter flush. Nothing of it is told back. A state refused as
// malformed leaves the choice awaiting.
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
        ASSERT_EQ(plugin.set(3, 0.9), kResultOk); // a confirmation would reset a value equal to this
        const std::vector<double> stale = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk); // awaits the host's confirmation
        const std::vector<double> chosen = valuesOf(plugin, count);
        ASSERT_EQ(plugin.restore(saved), refused ? kResultFalse : kResultOk);
        ASSERT_EQ(plugin.controller->vtbl->setComponentState(plugin.controller, &saved.face), kResultOk);

        ParameterChanges confirmation = sent == Sent::withTheRestoredValues
                                            ? sentBack(refused ? stale : stateValues, lastPreset)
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
