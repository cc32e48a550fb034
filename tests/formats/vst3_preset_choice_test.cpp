// A factory preset the host chooses on the controller, in every order of the calls that may follow
// it: the process call that confirms it and its later frames, the values the host queues with its
// selector, edits after the choice (with audio running or not), choices in a row, automation, restored
// states and a bank held by a save. The adapter runs in-process around the recording test client
// (every preset holds the defaults: the values set before a choice are what it changes).
#include "client/preset.h"
#include "formats/vst3/interface_slot.h"
#include "tests/formats/editor_window_host.h"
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
// Blocks so long that a host may leave a second between its process calls while audio runs: a test
// that waits for the notifier's turns between two calls still has audio running.
constexpr int32_t longBlocks = 1 << 16;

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
    ~ReReadingHost() { controller->vtbl->setComponentHandler(controller, nullptr); }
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

// A host that keeps its controller apart from its processor queues its selector for the process call
// together with the values its own controls held until then (Ardour does). Every value of the call
// that carries the selector is the host's from before its choice, at any frame of the call and
// whichever value it holds: the preset's values stand, exactly (no step of a ramp toward a held-back
// value is kept), and so do its stored values, whenever the host confirms.
TEST(VST3Client, ValuesTheHostQueuedWithItsSelectorAreHeldBack)
{
    // When the host confirms its choice: in the next process call, after a process call without
    // changes, while the UI side holds the bank (a state saved on another thread), in a call whose
    // later frames find the bank taken by such a save, or in a parameter flush. Its values come at the
    // selector's frame or later in the call (a ramp toward them), before the selector or after it; its
    // control of the stepped Mode holds 0.21 (stored as 0.2, its value before the choice).
    enum class Confirmed { next, afterAnEmptyCall, whileTheBankIsBusy, whileASaveTakesTheBankAfterTheFirstChunk, inAFlush };
    const std::map<ParamID, double> hostHeld{{1, 0.21}, {2, 0.9}, {3, 0.9}};
    for (const Confirmed confirmed : {Confirmed::next, Confirmed::afterAnEmptyCall, Confirmed::whileTheBankIsBusy,
                                      Confirmed::whileASaveTakesTheBankAfterTheFirstChunk, Confirmed::inAFlush})
    for (const int32_t valuesAt : {0, 100, 700})
    for (const bool staleFirst : {true, false}) {
        if (confirmed == Confirmed::inAFlush && valuesAt > 0)
            continue; // a flush has no frames
        SCOPED_TRACE(testing::Message() << "confirmed " << static_cast<int>(confirmed) << ", values at frame "
                                        << valuesAt << ", stale first " << staleFirst);
        auto [client, plugin] = makeInstance();
        plugin.start();
        const int32_t count = client->parameterCount();
        AudioBlock empty(2, 2, 64);
        ASSERT_EQ(plugin.process(empty), kResultOk); // audio runs
        for (const auto& [id, value] : hostHeld)
            ASSERT_EQ(plugin.set(id, value), kResultOk); // the first preset as the user left it
        std::vector<double> stale = valuesOf(plugin, count);
        for (const auto& [id, value] : hostHeld)
            stale[id] = value; // what the host's own controls hold
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        const std::vector<double> chosen = valuesOf(plugin, count);
        ASSERT_NE(stale[3], chosen[3]);

        if (confirmed == Confirmed::afterAnEmptyCall) {
            ASSERT_EQ(plugin.process(empty), kResultOk);
        }
        ParameterChanges changes;
        if (!staleFirst)
            changes.add(999, {{0, lastPreset}});
        for (size_t i = 0; i < stale.size(); ++i)
            changes.add(static_cast<ParamID>(i), {{valuesAt, stale[i]}});
        if (staleFirst)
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

// Values the host writes to the controller in its burst of calls around its choice, before it has
// returned to its loop, are its own from before the choice (Ardour writes back a value it last reset
// or typed, right after the selector, and never queues it): they give way to the preset, and the
// controller shows the preset's meanwhile. One that the confirming call sends too is an edit (a script
// that chooses and sets a value in one go, which may reach only that call), and so is every value
// written once the burst is over, whatever the confirming call sends.
TEST(VST3Client, ValuesWrittenInTheHostsBurstAroundItsChoiceStandOnlyIfItSendsThemToo)
{
    // afterTheBurstWhileAudioRuns: the host has not heard of its choice yet (it waits for the
    // confirmation), and its confirming call sends its value from before the choice; onlySent: the
    // value never reaches the controller, only the confirming call (Ardour's script that chooses and
    // sets a value in one go); byTheEditor: the plug-in's own editor sets it right after the choice,
    // while audio runs, and the host's confirming call sends its value from before.
    enum class Written { inTheBurst, inTheBurstAndSent, afterTheBurst, afterTheBurstWhileAudioRuns, onlySent, byTheEditor };
    for (const Written written : {Written::inTheBurst, Written::inTheBurstAndSent, Written::afterTheBurst,
                                  Written::afterTheBurstWhileAudioRuns, Written::onlySent, Written::byTheEditor}) {
        SCOPED_TRACE(static_cast<int>(written));
        auto [client, plugin] = makeInstance();
        plugin.start(44100.0, longBlocks);
        ReReadingHost host(plugin);
        ParameterChanges out;
        if (written == Written::afterTheBurstWhileAudioRuns || written == Written::byTheEditor)
            processReportingInto(plugin, out);
        ASSERT_EQ(plugin.set(3, 0.7), kResultOk); // the host's value before the choice
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        const double preset = plugin.value(3);
        if (written == Written::afterTheBurst) {
            ASSERT_TRUE(editorhost::waitUntil([&] { return !host.snapshot().empty(); })) << "never told";
        } else if (written == Written::afterTheBurstWhileAudioRuns) {
            // The notifier's turns: the first after the choice sees it, the next finds the host quiet.
            const auto& adapter = norix::ownerOf<norix::VST3Client>(plugin.processor);
            const uint64_t turns = adapter.notifierTurns() + 3;
            ASSERT_TRUE(editorhost::waitUntil([&] { return adapter.notifierTurns() >= turns; }));
            EXPECT_TRUE(host.snapshot().empty()) << "told before its confirmation";
        }
        if (written == Written::byTheEditor) {
            ASSERT_TRUE(client->parameter(3).applyHostNormalizedValue(0.9)); // as the editor's knob does
        } else if (written != Written::onlySent) {
            ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
        }
        if (written == Written::inTheBurst || written == Written::inTheBurstAndSent) {
            EXPECT_NEAR(plugin.value(3), preset, 1e-9) << "the controller shows a value that may not stay";
        }
        ParameterChanges confirmation = sentBack({}, lastPreset);
        if (written == Written::inTheBurstAndSent || written == Written::onlySent)
            confirmation.add(3, {{0, 0.9}});
        if (written == Written::afterTheBurstWhileAudioRuns || written == Written::byTheEditor)
            confirmation.add(3, {{0, 0.7}});
        processReportingInto(plugin, out, &confirmation);
        processReportingInto(plugin, out);
        EXPECT_NEAR(plugin.value(3), written == Written::inTheBurst ? preset : 0.9, 1e-7);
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

// Two choices before the host processes: the values it held before either of them, sent with its
// selector, are held back, the edit made after the second (which the host queues too) stands, and one
// made between the two gives way to the second.
TEST(VST3Client, ChoicesInARowTakeTheValuesFromBeforeEachAsReadBack)
{
    enum class Sent { heldBeforeTheFirst, readAfterTheFirst };
    for (const Sent sent : {Sent::heldBeforeTheFirst, Sent::readAfterTheFirst}) {
        SCOPED_TRACE(static_cast<int>(sent));
        auto [client, plugin] = makeInstance();
        plugin.start();
        const int32_t count = client->parameterCount();
        ParameterChanges out;
        processReportingInto(plugin, out); // audio runs: the host hears of its choices once confirmed
        ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
        ASSERT_EQ(plugin.set(5, 0.8), kResultOk);
        const std::vector<double> beforeTheFirst = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
        ASSERT_EQ(plugin.set(4, 0.7), kResultOk); // between the choices
        const std::vector<double> afterTheFirst = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        std::vector<double> expected = valuesOf(plugin, count);
        ASSERT_EQ(plugin.set(6, 0.6), kResultOk); // after them, and queued as a host's edit is
        expected[6] = 0.6;

        std::vector<double> queued = sent == Sent::heldBeforeTheFirst ? beforeTheFirst : afterTheFirst;
        queued[6] = 0.6;
        ParameterChanges confirmation = sentBack(queued, lastPreset);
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
// The values of a call that carries the host's selector for its own choice, queued before the host
// heard of the switch, are held back; those that differ from what plays are told, so that what the
// host shows and saves is what plays: at the confirmation of a choice made while audio runs (whose own
// tell waited for it), and for a stale selector (an earlier choice's) that comes after the host heard
// of both choices. Once the host has heard of its choice, what its confirming call sends is its own:
// it stands, and nothing is told. A call whose held-back values all hold tells nothing.
TEST(VST3Client, TheHostHearsOfTheValuesItsSelectorsCallHeldBack)
{
    enum class Call { confirmationBeforeTheTell, staleAfterTheTell, confirmationAfterTheTell };
    for (const Call call : {Call::confirmationBeforeTheTell, Call::staleAfterTheTell, Call::confirmationAfterTheTell})
    for (const bool differ : {true, false}) {
        SCOPED_TRACE(testing::Message() << "call " << static_cast<int>(call) << (differ ? ", differing" : ""));
        auto [client, plugin] = makeInstance();
        plugin.start();
        ParameterChanges out;
        if (call == Call::confirmationBeforeTheTell)
            processReportingInto(plugin, out); // audio runs: the choice is told once confirmed
        ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        // Without a handler the process call tells the switch; a parameter flush tells it without
        // audio running.
        const auto flushReportingInto = [&](ParameterChanges& into) {
            AudioBlock flush(2, 2, 0);
            flush.data.outputParameterChanges = &into.face;
            ASSERT_EQ(plugin.process(flush), kResultOk);
        };
        ParameterChanges first;
        flushReportingInto(first);
        EXPECT_EQ(first.queues.empty(), call == Call::confirmationBeforeTheTell);
        if (call == Call::staleAfterTheTell) {
            ASSERT_EQ(plugin.set(999, middlePreset), kResultOk);
            ParameterChanges second;
            flushReportingInto(second);
            ASSERT_FALSE(second.queues.empty());
        }
        const double preset = plugin.value(3);

        ParameterChanges hosts, told;
        hosts.add(3, {{0, differ ? 0.9 : preset}});
        hosts.add(999, {{0, lastPreset}});
        processReportingInto(plugin, told, &hosts);
        const bool ownValues = call == Call::confirmationAfterTheTell;
        EXPECT_NEAR(plugin.value(3), ownValues && differ ? 0.9 : preset, 1e-7);
        if (call == Call::confirmationBeforeTheTell || (differ && !ownValues))
            expectEveryValueReported(plugin, told, client->parameterCount());
        else
            EXPECT_TRUE(told.queues.empty());
    }
}

// A selector of the process call for a preset the host did not choose is automation: it switches the
// preset, the call's values apply, and the host's wait ends, so the host hears of it; the selector the
// host queued for its own choice, arriving later, is automation too. The presets of a sequence the host
// confirmed before are automation while a later choice waits.
TEST(VST3Client, AutomationEndsTheHostsWait)
{
    auto [client, plugin] = makeInstance();
    plugin.start();
    ParameterChanges out;
    processReportingInto(plugin, out); // audio runs
    ParameterChanges earlier = sentBack({}, lastPreset);
    ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
    processReportingInto(plugin, out, &earlier); // confirmed
    ASSERT_EQ(plugin.set(999, middlePreset), kResultOk); // a new sequence
    ParameterChanges held;
    processReportingInto(plugin, held);
    EXPECT_TRUE(held.queues.empty()) << "told before its confirmation";

    ParameterChanges automation, told;
    automation.add(4, {{0, 0.7}});
    automation.add(999, {{0, lastPreset}});
    processReportingInto(plugin, told, &automation);
    EXPECT_EQ(client->presetBank().currentIndex(), 2) << "a preset of the confirmed sequence is stale";
    EXPECT_FALSE(told.queues.empty()) << "the host's wait did not end";

    ParameterChanges late = sentBack({}, middlePreset), again;
    processReportingInto(plugin, again, &late);
    EXPECT_EQ(client->presetBank().currentIndex(), 1) << "the host's late selector confirmed instead of switching";
}
#endif

#ifndef _WIN32 // there the notifier's thread timer fires only in a message loop, which the test does not run
// While audio runs, the host hears of its own choice only once a process call has confirmed it: a
// host that re-read the values before its confirming call (Ardour with long blocks) would show values
// that the call then holds back. An edit made between the choice and the confirmation stands, and is
// what the host reads.
TEST(VST3Client, TheHostHearsOfItsChoiceOnceTheConfirmationSettledTheValues)
{
    using namespace std::chrono_literals;
    auto [client, plugin] = makeInstance();
    plugin.start(44100.0, longBlocks);
    ReReadingHost host(plugin);
    ParameterChanges out;
    processReportingInto(plugin, out); // audio runs
    ASSERT_EQ(plugin.set(3, 0.9), kResultOk);
    ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
    const double preset = plugin.value(3);
    ASSERT_EQ(plugin.set(4, 0.6), kResultOk); // the user's edit
    // Long enough for the notifier to tell a switch that nothing holds back.
    const auto& adapter = norix::ownerOf<norix::VST3Client>(plugin.processor);
    const uint64_t turns = adapter.notifierTurns() + 4;
    ASSERT_TRUE(testkit::pollUntil([&] { return !host.snapshot().empty() || adapter.notifierTurns() >= turns; }, 10s));
    EXPECT_TRUE(host.snapshot().empty()) << "told before the confirmation";

    ParameterChanges confirmation;
    confirmation.add(3, {{0, 0.9}});
    confirmation.add(4, {{0, 0.6}});
    confirmation.add(999, {{0, lastPreset}});
    processReportingInto(plugin, out, &confirmation);
    ASSERT_TRUE(testkit::pollUntil([&] { return !host.snapshot().empty(); }, 10s));
    EXPECT_NEAR(plugin.value(3), preset, 1e-9);
    EXPECT_NEAR(plugin.value(4), 0.6, 1e-7);
    EXPECT_EQ(host.snapshot(), std::vector<double>{preset}) << "the host read a value that did not stay";
}

// With no audio running (the plug-in deactivated, as Ardour bypasses it, its processing switched off,
// or the host's process calls stopped for longer than one and a half of its blocks) no confirmation is
// coming: the host hears of its choice at once, before any process call,
// whether audio stopped before the choice or right after it (Ardour deactivates from its process
// thread, after the choice it was asked for first). Every edit made after that stands, whatever its
// value (Power and Mode set back to their values from before the choice) and however late it comes,
// once audio resumes and the host confirms its choice with what it queued meanwhile (Ardour: the
// values it re-read and the edits, which it may send only there).
TEST(VST3Client, WithNoAudioRunningTheHostHearsOfItsChoiceAtOnceAndLaterEditsStand)
{
    using namespace std::chrono_literals;
    // callsStopped: the host only stops calling process (Ardour's GUI with a track made inactive).
    enum class Stopped { deactivatedBefore, deactivatedAfter, processingOff, callsStopped };
    for (const Stopped stopped :
         {Stopped::deactivatedBefore, Stopped::deactivatedAfter, Stopped::processingOff, Stopped::callsStopped})
    for (const bool onlyQueued : {false, true}) {
        SCOPED_TRACE(testing::Message() << "stopped " << static_cast<int>(stopped)
                                        << (onlyQueued ? ", the edits only queued" : ""));
        auto [client, plugin] = makeInstance();
        plugin.start();
        const int32_t count = client->parameterCount();
        ReReadingHost host(plugin);
        ParameterChanges out;
        processReportingInto(plugin, out); // audio ran
        for (const auto& [id, value] : std::map<ParamID, double>{{0, 0.0}, {1, 0.0}, {3, 0.9}})
            ASSERT_EQ(plugin.set(id, value), kResultOk); // the user's values before the choice
        const std::vector<double> before = valuesOf(plugin, count);
        const auto stop = [&] {
            if (stopped == Stopped::callsStopped)
                return;
            plugin.processor->vtbl->setProcessing(plugin.processor, 0);
            if (stopped != Stopped::processingOff)
                plugin.component->vtbl->setActive(plugin.component, 0);
        };
        if (stopped != Stopped::deactivatedAfter)
            stop();
        ASSERT_EQ(plugin.set(999, lastPreset), kResultOk);
        if (stopped == Stopped::deactivatedAfter)
            stop();
        ASSERT_TRUE(testkit::pollUntil([&] { return !host.snapshot().empty(); }, 10s)) << "never told";
        EXPECT_NEAR(host.snapshot().front(), 0.25, 1e-9) << "the host read a value that did not stay";

        std::vector<double> expected = valuesOf(plugin, count);
        for (const auto& [id, value] : std::map<ParamID, double>{{0, 0.0}, {1, 0.0}, {3, 0.6}}) {
            expected[id] = value; // the user's edits, made later
            if (!onlyQueued) {
                ASSERT_EQ(plugin.set(id, value), kResultOk);
            }
        }
        ASSERT_NEAR(expected[1], before[1], 1e-9);
        if (stopped != Stopped::processingOff && stopped != Stopped::callsStopped)
            plugin.component->vtbl->setActive(plugin.component, 1);
        if (stopped != Stopped::callsStopped)
            plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        ParameterChanges confirmation = sentBack(expected, lastPreset);
        processReportingInto(plugin, out, &confirmation);
        for (int call = 0; call < 3; ++call)
            processReportingInto(plugin, out);
        expectValues(plugin, expected, 1e-7);
    }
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
