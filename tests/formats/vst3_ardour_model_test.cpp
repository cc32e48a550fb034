// The built VST 3 library in a host that calls it around a preset choice as Ardour 7.3 does
// (ardour_model_host.h): the host hears of its choice as soon as its own call has returned, never
// from inside it, and every edit made after that stands in the sound, the host's controls and the
// saved state, with the plug-in running, deactivated or with its process calls stopped; a run of
// choices ends on the last preset, whole.
#include "tests/formats/ardour_model_host.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/vst3_library_fixture.h"

#include <gtest/gtest.h>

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
        if (audio == Audio::deactivated) {
            plugin.processor->vtbl->setProcessing(plugin.processor, 0);
            plugin.component->vtbl->setActive(plugin.component, 0);
        }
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

        if (audio == Audio::deactivated) {
            plugin.component->vtbl->setActive(plugin.component, 1);
            plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        }
        for (int call = 0; call < 3; ++call)
            host.process(longBlocks);
        EXPECT_EQ(host.disagreements(), std::vector<ParamID>{}) << "the host shows what does not play";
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
        const double loaded = plugin.value(wetGain);
        ASSERT_EQ(plugin.set(999, selectorOf(presets - 1)), kResultOk);
        const double preset = plugin.value(wetGain);
        ASSERT_NE(preset, loaded);
        ParameterChanges changes;
        changes.add(wetGain, {{0, 0.3}, {700, endsOnTheReadBack ? loaded : 0.2}});
        changes.add(999, {{0, selectorOf(presets - 1)}});
        AudioBlock block(2, 2, 1024);
        block.data.inputParameterChanges = &changes.face;
        ASSERT_EQ(plugin.process(block), kResultOk);
        EXPECT_NEAR(plugin.value(wetGain), endsOnTheReadBack ? preset : 0.2, 1e-6);
    }
}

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
