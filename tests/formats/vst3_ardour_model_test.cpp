// The built VST 3 library in a host that calls it around a preset choice as Ardour 7.3 does
// (ardour_model_host.h): the host hears of its choice as soon as its own call has returned, never
// from inside it, and every edit made after that stands in the sound, the host's controls and the
// saved state, with the plug-in running, deactivated or with its process calls stopped; a run of
// choices ends on the last preset, whole.
#include "formats/vst3/controller_notifier.h"
#include "tests/formats/ardour_model_host.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/vst3_library_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#ifdef ZARN_VST3_LIBRARY

namespace {

using namespace vst3test;

constexpr ParamID wetGain = 1, makeup = 6;
constexpr int32_t presets = 13;
constexpr int32_t longBlocks = 8192;

double selectorOf(int32_t preset)
{
    return preset / double(presets - 1);
}

class VST3ArdourModel : public VST3Library {
protected:
    // Every value of each factory preset, as a fresh instance plays it.
    std::vector<double> presetValues(int32_t preset)
    {
        Plugin plugin = started();
        plugin.set(999, selectorOf(preset));
        std::vector<double> values;
        for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id)
            values.push_back(plugin.value(id));
        return values;
    }
    // The host has re-read the values since `restarts` of its tells were counted.
    static void awaitTell(ArdourModelHost& host, int restarts)
    {
        // On Windows the notifier is a timer of this thread, fired while the wait pumps its messages.
        ASSERT_TRUE(editorhost::waitUntil([&] { return host.restarts() > restarts; })) << "never told";
    }
    // What the plug-in's saved state brings back in a fresh instance.
    double reloaded(Plugin& plugin, ParamID id)
    {
        MemoryStream saved(plugin.state());
        Plugin fresh = started();
        EXPECT_EQ(fresh.restore(saved), kResultOk);
        return fresh.value(id);
    }
};

} // namespace

// An edit by a script or a control after a preset choice: at once (the script's next statement),
// once the host has heard of the choice (a few milliseconds on), and after the process call that
// delivered the choice; with audio running in long blocks, the plug-in deactivated (as Ardour's
// bypass does: no process call until it is activated again), or the host's process calls stopped
// without a word (Ardour's GUI with the track made inactive). The host hears of the choice with no
// process call, no run loop and no later call of its own; what it shows is what plays, and an edit
// made once it has heard stands, in the sound, its controls and the saved state.
TEST_F(VST3ArdourModel, AnEditAfterAPresetChoiceStandsOnceTheHostHasHeardOfIt)
{
    enum class Audio { running, deactivated, callsStopped };
    enum class Edit { nextStatement, afterTheTell, afterTheConfirmingCall };
    const std::vector<double> preset = presetValues(presets - 1);
    for (const Audio audio : {Audio::running, Audio::deactivated, Audio::callsStopped})
    for (const Edit edit : {Edit::nextStatement, Edit::afterTheTell, Edit::afterTheConfirmingCall})
    for (const ParamID edited : {wetGain, makeup}) {
        if (audio != Audio::running && edit == Edit::afterTheConfirmingCall)
            continue; // no process call confirms it before audio resumes
        SCOPED_TRACE(testing::Message() << "audio " << static_cast<int>(audio) << ", edit " << static_cast<int>(edit)
                                        << ", parameter " << edited);
        Plugin plugin = started(48000.0, longBlocks);
        ASSERT_TRUE(plugin);
        ArdourModelHost host(plugin, zarnParameterCount);
        host.process(longBlocks);
        host.setValue(edited, 0.3); // a value of the user's before the choice
        host.process(longBlocks);
        if (audio == Audio::deactivated)
            host.deactivate();
        const double value = edited == wetGain ? 0.1 : 0.16;
        ASSERT_NE(preset[edited], value);

        const int restarts = host.restarts();
        host.choose(selectorOf(presets - 1));
        if (edit == Edit::nextStatement)
            host.setValue(edited, value);
        awaitTell(host, restarts);
        if (edit == Edit::afterTheConfirmingCall)
            host.process(longBlocks);
        if (edit != Edit::nextStatement)
            host.setValue(edited, value);

        if (audio == Audio::deactivated)
            host.activate();
        for (int call = 0; call < 3; ++call)
            host.process(longBlocks);
        // An edit that reached the host's queue behind what it re-read is told again.
        EXPECT_TRUE(editorhost::waitUntil([&] { return host.disagreements().empty(); }))
            << "the host shows what does not play";
        EXPECT_EQ(host.deadlocks(), 0);
        for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id) {
            if (id != edited) {
                EXPECT_NEAR(plugin.value(id), preset[id], 1e-7) << "parameter " << id;
            }
        }
        if (edit == Edit::nextStatement) {
            // A race with the tell: either the edit or the preset, never one in the sound and the
            // other in the host's controls.
            EXPECT_TRUE(std::abs(plugin.value(edited) - value) < 1e-6 ||
                        std::abs(plugin.value(edited) - preset[edited]) < 1e-7);
            continue;
        }
        EXPECT_NEAR(plugin.value(edited), value, 1e-6);
        EXPECT_NEAR(host.copy(edited), value, 1e-6);
        EXPECT_NEAR(reloaded(plugin, edited), value, 1e-6);
    }
}

// Twenty choices in a row while audio runs, with the process call taking the host's queue before
// the host hears of each choice (it then holds the values the host re-read for the choice before),
// after it, or not at all between two choices; then an edit. The plug-in, the host's controls and the saved
// state end on the last preset, whole, with the edit.
TEST_F(VST3ArdourModel, TwentyChoicesInARowEndOnTheLastPresetWhole)
{
    enum class Order { processBeforeEachTell, tellBeforeEachProcess, mixed };
    for (const Order order : {Order::processBeforeEachTell, Order::tellBeforeEachProcess, Order::mixed}) {
        SCOPED_TRACE(static_cast<int>(order));
        Plugin plugin = started(48000.0, longBlocks);
        ASSERT_TRUE(plugin);
        ArdourModelHost host(plugin, zarnParameterCount);
        host.process(longBlocks);
        int32_t preset = 0;
        for (int choice = 0; choice < 20; ++choice) {
            preset = (preset + 5) % presets;
            const int restarts = host.restarts();
            const int step = order == Order::mixed ? choice % 3 : order == Order::processBeforeEachTell ? 0 : 2;
            // 0: the call takes the queue first, then the host re-reads (for the next call to take
            // with the next choice's selector); 1: nothing in between; 2: re-read, then the call.
            host.choose(selectorOf(preset), step == 0, longBlocks);
            if (step != 1)
                awaitTell(host, restarts);
            if (step == 2)
                host.process(longBlocks);
        }
        host.process(longBlocks);
        // Until the host's controls show what plays, a tell is on its way that would re-read them.
        ASSERT_TRUE(editorhost::waitUntil([&] { return host.disagreements().empty(); })) << "never told";
        host.setValue(wetGain, 0.1);
        for (int call = 0; call < 3; ++call)
            host.process(longBlocks);

        std::vector<double> expected = presetValues(preset);
        expected[wetGain] = 0.1;
        for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id)
            EXPECT_NEAR(plugin.value(id), expected[id], 1e-6) << "parameter " << id;
        EXPECT_DOUBLE_EQ(plugin.value(999), selectorOf(preset));
        EXPECT_EQ(host.disagreements(), std::vector<ParamID>{});
        EXPECT_EQ(host.deadlocks(), 0);
        EXPECT_NEAR(reloaded(plugin, makeup), expected[makeup], 1e-6);
    }
}

// A choice made before the host has set its component handler is told once it sets one; edits after
// that stand.
TEST_F(VST3ArdourModel, AChoiceBeforeTheHandlerIsToldOnceOneIsSet)
{
    Plugin plugin = started(48000.0, longBlocks);
    ASSERT_TRUE(plugin);
    ArdourModelHost host(plugin, zarnParameterCount, false);
    host.choose(selectorOf(3));
    host.attach();
    awaitTell(host, 0);
    host.setValue(wetGain, 0.1);
    host.process(longBlocks);
    EXPECT_NEAR(plugin.value(wetGain), 0.1, 1e-6);
    EXPECT_EQ(host.disagreements(), std::vector<ParamID>{});
    EXPECT_EQ(host.deadlocks(), 0);
}

// In a call queued before the host heard of its choice, a queue whose value is what the host last
// heard is its read-back of the choice before: the whole queue gives way, so no step of a ramp toward
// it is kept; a queue that ends elsewhere is an edit and applies. Here the host has heard nothing
// since it loaded the plug-in (it never set a handler).
TEST_F(VST3ArdourModel, AReadBackOfTheChoiceBeforeGivesWayWholeAndAnEditApplies)
{
    for (const bool endsOnTheReadBack : {true, false}) {
        SCOPED_TRACE(endsOnTheReadBack);
        Plugin plugin = started(48000.0, 1024);
        ASSERT_TRUE(plugin);
        const double loaded = plugin.value(makeup);
        ASSERT_EQ(plugin.set(999, selectorOf(presets - 1)), kResultOk);
        const double preset = plugin.value(makeup);
        ASSERT_GT(std::abs(preset - loaded), 0.01) << "no read-back to tell from the preset";
        ParameterChanges changes;
        changes.add(makeup, {{0, 0.3}, {700, endsOnTheReadBack ? loaded : 0.2}});
        changes.add(999, {{0, selectorOf(presets - 1)}});
        AudioBlock block(2, 2, 1024);
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        EXPECT_NEAR(plugin.value(makeup), endsOnTheReadBack ? preset : 0.2, 1e-6);
    }
}

// An edit that reaches the host's queue behind what it re-read when told of its choice (Ardour's
// ring buffer delivers a script's edit at the next process call, while the re-read took the preset's
// value as the host's copy): the call that brings it asks for another tell, so that what the host
// shows is what plays, however late that call comes and with the plug-in's editor closed (the host
// reads no output changes then). What the host re-read then is what it heard: sent with the next
// choice's selector before it heard of that one, it gives way.
TEST_F(VST3ArdourModel, AnEditBehindTheHostsReReadIsToldAgainHoweverLateTheCallThatBringsIt)
{
    const int32_t first = presets - 1, next = 4;
    const std::vector<double> firstValues = presetValues(first), nextValues = presetValues(next);
    for (const int delayMs : {0, 1100}) {
        SCOPED_TRACE(delayMs);
        Plugin plugin = started(48000.0, longBlocks);
        ASSERT_TRUE(plugin);
        ArdourModelHost host(plugin, zarnParameterCount);
        host.process(longBlocks);
        int restarts = host.restarts();
        host.choose(selectorOf(first), false, longBlocks, [&] { host.setValue(wetGain, 0.1); });
        awaitTell(host, restarts);
        ASSERT_NEAR(host.copy(wetGain), firstValues[wetGain], 1e-6) << "the re-read took the preset's value";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        host.process(longBlocks); // the selector and the edit behind the re-read
        EXPECT_TRUE(editorhost::waitUntil([&] { return host.disagreements().empty(); }))
            << "the host shows Wet Gain " << host.copy(wetGain) << ", the plug-in plays " << plugin.value(wetGain);
        EXPECT_NEAR(plugin.value(wetGain), 0.1, 1e-6);
        EXPECT_NEAR(host.copy(wetGain), 0.1, 1e-6);

        restarts = host.restarts();
        host.choose(selectorOf(next), true, longBlocks); // takes the re-read with the next selector
        awaitTell(host, restarts);
        // The re-tell above may count its call only now, after its re-read: the tell of the next
        // choice is the one whose re-read shows it.
        ASSERT_TRUE(editorhost::waitUntil([&] { return host.disagreements().empty(); })) << "never told of the next";
        host.process(longBlocks);
        for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id)
            EXPECT_NEAR(plugin.value(id), nextValues[id], 1e-6) << "parameter " << id;
        EXPECT_EQ(host.disagreements(), std::vector<ParamID>{});
        EXPECT_EQ(host.deadlocks(), 0);
    }
}

#ifndef _WIN32 // there the notifier is the UI thread's timer: a choice is told at its next turn
// The host hears of its choice as soon as its call has returned, not at the notifier's next period:
// most of nine choices are told within half a period (a failure's bound, far above what an idle
// machine takes, a fraction of a millisecond).
TEST_F(VST3ArdourModel, TheHostHearsOfItsChoiceSoonAfterItsCallReturns)
{
    Plugin plugin = started(48000.0, 1024);
    ASSERT_TRUE(plugin);
    ArdourModelHost host(plugin, zarnParameterCount);
    host.process(1024);
    std::vector<double> delaysMs;
    for (int choice = 0; choice < 9; ++choice) {
        const int restarts = host.restarts();
        host.choose(selectorOf(choice % 2 == 0 ? 3 : 8));
        const auto returned = std::chrono::steady_clock::now();
        awaitTell(host, restarts);
        delaysMs.push_back(std::chrono::duration<double, std::milli>(host.lastRestart() - returned).count());
        host.process(1024);
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    EXPECT_LT(delaysMs[4], norix::ControllerNotifier::periodMs / 2.0) << "the median of nine tells, in ms";
}
#endif

// What the host last heard includes a switch made by its automation (told in that call's output
// changes, or on Windows by the controller's timer): its read-back, sent with the selector of the
// host's next choice before the host heard of that one, gives way too.
TEST_F(VST3ArdourModel, AReadBackOfAnAutomatedSwitchGivesWayToTheNextChoice)
{
    const int32_t automated = 3, chosen = 8;
    const std::vector<double> automatedValues = presetValues(automated), chosenValues = presetValues(chosen);
    Plugin plugin = started(48000.0, 512);
    ASSERT_TRUE(plugin);
    ComponentHandler handler;
    ASSERT_EQ(plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face), kResultOk);
    ParameterChanges automation, told;
    automation.add(999, {{0, selectorOf(automated)}});
    AudioBlock block(2, 2, 512);
    block.data.inputParameterChanges = &automation.face;
    block.data.outputParameterChanges = &told.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    ASSERT_TRUE(editorhost::waitUntil([&] { return !std::isnan(told.last(999)) || handler.restarts.load() > 0; }))
        << "the automated switch is never told";
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr); // the choice is told no more
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.refs.load() == 1; })) << "the notifier's call is over";

    ASSERT_EQ(plugin.set(999, selectorOf(chosen)), kResultOk);
    ParameterChanges readBack, none;
    int differing = 0;
    for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id) {
        if (std::abs(automatedValues[id] - chosenValues[id]) > 1e-6) {
            readBack.add(id, {{0, automatedValues[id]}});
            ++differing;
        }
    }
    ASSERT_GT(differing, 10);
    readBack.add(999, {{0, selectorOf(chosen)}});
    block.data.inputParameterChanges = &readBack.face;
    block.data.outputParameterChanges = &none.face;
    ASSERT_EQ(plugin.process(block), kResultOk);
    for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id)
        EXPECT_NEAR(plugin.value(id), chosenValues[id], 1e-6) << "parameter " << id;
}

namespace {

// A component handler whose restartComponent runs what the test gives it, numbered from 1.
struct ScriptedRestarts : ScriptedHandler<ScriptedRestarts> {
    IComponentHandler face{&scriptedTable<ScriptedRestarts>};
    std::atomic<int32_t> refs{1};
    std::atomic<int> count{0};
    std::function<void(int)> onRestart;

    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t)
    {
        ScriptedRestarts& self = of(f);
        const int number = ++self.count;
        if (self.onRestart)
            self.onRestart(number);
        return kResultOk;
    }
};

// Each queue's value at offset 0 where `values` differ from `other`, then the selector.
ParameterChanges valuesAndSelector(const std::vector<double>& values, const std::vector<double>& other, double selector)
{
    ParameterChanges changes;
    for (ParamID id = 0; id < static_cast<ParamID>(values.size()); ++id)
        if (std::abs(values[id] - other[id]) > 1e-6)
            changes.add(id, {{0, values[id]}});
    changes.add(999, {{0, selector}});
    return changes;
}

} // namespace

// A host that re-reads each value once told, and sends each choice's selector on in a call of its
// own: the confirmation of an earlier choice leaves the later one awaited, so the later one's
// selector, sent with what the host re-read of the earlier one before it heard of the later, is its
// confirmation too, and that read-back gives way.
TEST_F(VST3ArdourModel, AConfirmationOfAnEarlierChoiceLeavesTheLaterOneAwaited)
{
    const int32_t earlier = 3, later = 8;
    const std::vector<double> earlierValues = presetValues(earlier), laterValues = presetValues(later);
    Plugin plugin = started(48000.0, 512);
    ASSERT_TRUE(plugin);
    ComponentHandler handler;
    ASSERT_EQ(plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face), kResultOk);
    ASSERT_EQ(plugin.set(999, selectorOf(earlier)), kResultOk);
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.restarts.load() > 0; })) << "never told";
    plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr); // the later is never told
    ASSERT_TRUE(editorhost::waitUntil([&] { return handler.refs.load() == 1; })) << "the notifier's call is over";
    ASSERT_EQ(plugin.set(999, selectorOf(later)), kResultOk);

    ParameterChanges first;
    first.add(999, {{0, selectorOf(earlier)}});
    ParameterChanges second = valuesAndSelector(earlierValues, laterValues, selectorOf(later));
    for (ParameterChanges* changes : {&first, &second}) {
        AudioBlock block(2, 2, 512);
        block.data.inputParameterChanges = &changes->face;
        ASSERT_EQ(plugin.process(block), kResultOk);
    }
    for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id)
        EXPECT_NEAR(plugin.value(id), laterValues[id], 1e-6) << "parameter " << id;
}

// A state the host restores (a user preset) is what it heard: its read-back, sent with the selector of
// a choice the host makes next and has not heard of yet, gives way. So too when the host restores the
// state and chooses from inside restartComponent, the tell it answers having begun before the restore.
TEST_F(VST3ArdourModel, AReadBackOfARestoredStateGivesWayToTheNextChoice)
{
    const int32_t statePreset = 5, chosen = 8;
    const std::vector<double> chosenValues = presetValues(chosen);
    std::vector<double> stateValues;
    std::vector<uint8_t> state;
    {
        Plugin other = started();
        ASSERT_EQ(other.set(999, selectorOf(statePreset)), kResultOk);
        ASSERT_EQ(other.set(wetGain, 0.1), kResultOk);
        state = other.state();
        for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id)
            stateValues.push_back(other.value(id));
    }
    for (const bool insideRestart : {false, true}) {
        SCOPED_TRACE(insideRestart);
#ifdef _WIN32
        // There the tell runs on this thread (the UI thread's timer): it cannot be held while this
        // thread goes on to the process call.
        if (insideRestart)
            continue;
#endif
        Plugin plugin = started(48000.0, 512);
        ASSERT_TRUE(plugin);
        MemoryStream saved(state);
        ScriptedRestarts handler;
        std::atomic<bool> released{false};
        if (insideRestart) {
            handler.onRestart = [&](int number) {
                if (number == 1) {
                    EXPECT_EQ(plugin.restore(saved), kResultOk);
                    EXPECT_EQ(plugin.set(999, selectorOf(chosen)), kResultOk);
                    return;
                }
                while (!released) // the tell of the choice, held until the call below is over
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            ASSERT_EQ(plugin.controller->vtbl->setComponentHandler(plugin.controller, &handler.face), kResultOk);
            ASSERT_EQ(plugin.set(999, selectorOf(3)), kResultOk);
            ASSERT_TRUE(editorhost::waitUntil([&] { return handler.count.load() == 2; })) << "never told";
        } else {
            ASSERT_EQ(plugin.restore(saved), kResultOk);
            ASSERT_EQ(plugin.set(999, selectorOf(chosen)), kResultOk); // no handler: never told
        }
        ParameterChanges changes = valuesAndSelector(stateValues, chosenValues, selectorOf(chosen));
        ASSERT_GT(changes.queues.size(), 10u);
        AudioBlock block(2, 2, 512);
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        for (ParamID id = 0; id < static_cast<ParamID>(zarnParameterCount); ++id)
            EXPECT_NEAR(plugin.value(id), chosenValues[id], 1e-6) << "parameter " << id;
        released = true;
        if (insideRestart) {
            plugin.controller->vtbl->setComponentHandler(plugin.controller, nullptr);
            ASSERT_TRUE(editorhost::waitUntil([&] { return handler.refs.load() == 1; })) << "the notifier's call is over";
        }
    }
}

// The model itself: a plug-in that told Ardour of a switch from inside its choice would deadlock it.
TEST_F(VST3ArdourModel, ATellFromInsideTheChoiceIsTheDeadlockItIs)
{
    Plugin plugin = started();
    ASSERT_TRUE(plugin);
    ArdourModelHost host(plugin, zarnParameterCount);
    host.choose(selectorOf(2), false, 512, [&] { host.face.vtbl->restartComponent(&host.face, kParamValuesChanged); });
    EXPECT_EQ(host.deadlocks(), 1);
}

#endif
