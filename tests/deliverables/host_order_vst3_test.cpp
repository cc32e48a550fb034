// The VST 3 library in the orders real hosts call it, beyond what the activation and preset tests
// cover: the bypass switched by the host during playback, deactivation and activation at the same
// rate, inputs that are not finite numbers, and preset automation while the editor exists.
#include "tests/deliverables/fresh_after_reset.h"
#include "tests/deliverables/host_order.h"
#include "tests/deliverables/vst3_module.h"
#include "tests/formats/vst3_test_host.h"
#include "tests/testkit/audio_thread_probe.h"

#include <gtest/gtest.h>

#ifdef ZARN_VST3_LIBRARY

#include <deque>
#include <thread>

namespace {

using namespace vst3test;
using hostorder::Block;
using hostorder::Heard;

// Parameter ids the tests send changes to: bypass takes 1.0 for on and 0.0 for off; preset takes a
// normalised value picked by preset index.
constexpr ParamID bypass = 998;
constexpr ParamID preset = 999;
// The number of slots the preset parameter is split into; index i is sent as the middle of its
// slot.
constexpr int32_t factoryPresets = 13;

// The library module lives as long as each test. SetUp aborts the test when no factory is found,
// so start never gets a null factory.
class VST3HostOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = module.factory();
        ASSERT_NE(factory, nullptr) << module.failure();
    }
    // A plugin that failed to be created comes back unstarted, so each caller checks it with
    // ASSERT_TRUE before using it.
    Plugin start(double rate = recall::rate)
    {
        Plugin plugin = Plugin::fromFactory(factory);
        if (plugin)
            plugin.start(rate, smoke::maxBlock, application.context());
        return plugin;
    }
    // Undoes the host's start sequence in reverse order: processing off, then deactivation, then
    // terminate.
    static void stop(Plugin& plugin)
    {
        plugin.processor->vtbl->setProcessing(plugin.processor, 0);
        plugin.component->vtbl->setActive(plugin.component, 0);
        plugin.component->vtbl->terminate(plugin.component);
    }

    smoke::VST3Module module{ZARN_VST3_LIBRARY};
    IPluginFactory3* factory = nullptr;
    HostApplication application; // outlives every instance that holds it
};

// One block, with the host's parameter changes of that block (null: none).
void process(Plugin& plugin, Block& block, int32_t frames, ParameterChanges* changes = nullptr)
{
    // Both buses point at the Block's own buffers, so the audio is read from and written to the
    // vectors that play hands in.
    AudioBlock audio(2, 2, 0);
    audio.inBus.channelBuffers32 = block.inPointers.data();
    audio.outBus.channelBuffers32 = block.outPointers.data();
    audio.data.numSamples = frames;
    // No changes means a null list, as a host passes when it has nothing to send.
    audio.data.inputParameterChanges = changes ? &changes->face : nullptr;
    if (plugin.process(audio) != kResultOk)
        ADD_FAILURE() << "process refused";
}

} // namespace

TEST_F(VST3HostOrder, BypassSwitchedDuringPlaybackKeepsTheAudioInTime)
{
    // The host compensates the reported latency, bypassed or not: bypassed output is the input
    // delayed by it, reached through a fade.
    Plugin plugin = start();
    ASSERT_TRUE(plugin);
    // A latency of zero would make the delayed bypass indistinguishable from plain pass-through,
    // so a positive latency is required.
    const auto latency = static_cast<size_t>(plugin.processor->vtbl->getLatencySamples(plugin.processor));
    ASSERT_GT(latency, 0u);
    std::vector<float> input;
    const Heard heard = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        input.insert(input.end(), block.in[0].begin(), block.in[0].begin() + frames);
        ParameterChanges changes;
        // Bypass goes on in block 40 and off in block 80, each at frame 100 of its block.
        if (index == 40 || index == 80)
            changes.add(bypass, {{100, index == 40 ? 1.0 : 0.0}});
        process(plugin, block, frames, &changes);
    });
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    size_t misaligned = 0;
    // Checks blocks 50 to 77: this leaves ten blocks after the switch for the fade, and stops
    // before the switch back. Each bypassed frame must equal the input `latency` frames earlier.
    for (size_t i = 50 * smoke::maxBlock; i < 78 * smoke::maxBlock; ++i)
        misaligned += std::fabs(heard.left[i] - input[i - latency]) > 1e-6f;
    EXPECT_EQ(misaligned, 0u) << "bypassed frames that are not the input " << latency << " frames earlier";
    // A second instance that is never bypassed, played the same way, gives the sound to compare
    // against.
    Plugin reference = start();
    const Heard expected = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int) { process(reference, block, frames); });
    const auto from = static_cast<size_t>(1.0 * recall::rate);
    EXPECT_TRUE(std::equal(heard.left.begin() + from, heard.left.end(), expected.left.begin() + from))
        << "after the bypass, what it would be had it never been bypassed";
    stop(reference);
    stop(plugin);
}

TEST_F(VST3HostOrder, DeactivatedAndActivatedAtTheSameRateSoundsTheSameWhateverCameBefore)
{
    // Without the history clearing the two runs cannot match, so the test is skipped and the
    // reason is reported.
    if (!hostorder::resetClearsAnalysisHistory)
        GTEST_SKIP() << hostorder::analysisHistoryFix;
    // Two instances that differ only in the gain of the audio played before the restart.
    Heard heard[2];
    for (size_t k = 0; k < 2; ++k) {
        Plugin plugin = start();
        ASSERT_TRUE(plugin);
        const auto each = [&](Block& block, int32_t frames, int) { process(plugin, block, frames); };
        hostorder::play(smoke::maxBlock, hostorder::priorSeconds, hostorder::atGain(hostorder::priorGains[k], each));
        plugin.processor->vtbl->setProcessing(plugin.processor, 0); // a host stops and starts its transport
        plugin.component->vtbl->setActive(plugin.component, 0);
        plugin.component->vtbl->setActive(plugin.component, 1);
        plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        heard[k] = hostorder::play(smoke::maxBlock, recall::seconds, each);
        stop(plugin);
    }
    EXPECT_EQ(recall::difference(heard[1], heard[0]), "") << "nothing of the audio before comes out again";
}

TEST_F(VST3HostOrder, DeactivatedAndActivatedAgainSoundsAsAFreshInstanceAtTheRate)
{
    // Lets the shared fresh-after-reset check drive this plugin; the plugin is stopped when the
    // check destroys the instance.
    struct Restartable final : freshreset::Instance {
        explicit Restartable(Plugin started) : plugin(std::move(started)) {}
        ~Restartable() override { stop(plugin); }
        void restart(double rate) override
        {
            plugin.processor->vtbl->setProcessing(plugin.processor, 0);
            plugin.component->vtbl->setActive(plugin.component, 0);
            // The new rate is set up between deactivation and reactivation, the order a host uses
            // when it changes rate.
            EXPECT_EQ(plugin.setup(rate, smoke::maxBlock), kResultOk);
            plugin.component->vtbl->setActive(plugin.component, 1);
            plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        }
        void process(Block& block, int32_t frames) override { ::process(plugin, block, frames); }
        Plugin plugin;
    };
    for (const freshreset::RateChange& change : freshreset::rateChanges)
        freshreset::expectResetSoundsFresh(change, [this](double rate) {
            Plugin plugin = start(rate);
            if (!plugin)
                return std::unique_ptr<freshreset::Instance>();
            return std::unique_ptr<freshreset::Instance>(std::make_unique<Restartable>(std::move(plugin)));
        });
}

TEST_F(VST3HostOrder, InputsThatAreNotFiniteGiveFiniteOutputAndTheSoundRecovers)
{
    // Two instances: one is fed clean audio, the other the same audio with blocks 10 to 13
    // spoiled.
    Plugin clean = start(), spoiled = start();
    ASSERT_TRUE(clean && spoiled);
    const Heard expected = hostorder::play(smoke::maxBlock, 2.0, [&](Block& block, int32_t frames, int) { process(clean, block, frames); });
    const Heard heard = hostorder::play(smoke::maxBlock, 2.0, [&](Block& block, int32_t frames, int index) {
        if (index >= 10 && index < 14)
            hostorder::spoil(block, frames);
        process(spoiled, block, frames);
    });
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    // Compared by RMS level in dB over the second half of the run, within 0.5 dB, rather than
    // sample by sample.
    EXPECT_NEAR(recall::rmsDb(heard.left, 1.0, 2.0), recall::rmsDb(expected.left, 1.0, 2.0), 0.5)
        << "the sound is back within a second";
    stop(clean);
    stop(spoiled);
}

TEST_F(VST3HostOrder, PresetAutomationWithTheEditorMadeNeitherAllocatesNorLocks)
{
    // A view made and not attached (or closed again): the editor exists, its widgets hear every
    // parameter of each switch on the audio thread, and every block hands it the engine's feedback.
    Plugin plugin = start();
    ASSERT_TRUE(plugin);
    IPlugView* view = plugin.controller->vtbl->createView(plugin.controller, "editor"); // this is the UI thread
    ASSERT_NE(view, nullptr);
    // A deque, so the addresses of earlier elements held in the blocks stay valid while later ones
    // are appended. That makes 26 switches.
    std::deque<ParameterChanges> switches(2 * factoryPresets); // every preset, twice: lists grow the first times
    std::deque<AudioBlock> blocks;
    for (size_t i = 0; i < switches.size(); ++i) {
        // Each switch comes at frame 0. Index 6 gives (6 + 0.5) / 13, about 0.5; index 25 gives
        // 12.5 / 13, the last preset.
        switches[i].add(preset, {{0, (double(i % factoryPresets) + 0.5) / factoryPresets}});
        blocks.emplace_back(2, 2, smoke::maxBlock);
        blocks.back().data.inputParameterChanges = &switches[i].face;
    }
    // All lists and blocks are built before this point, so only process calls are counted for
    // allocations and locks.
    const testkit::AudioThreadUse use = testkit::runOnAudioThread([&] {
        for (AudioBlock& block : blocks)
            EXPECT_EQ(plugin.process(block), kResultOk);
    });
    EXPECT_EQ(use.allocations, 0u);
    EXPECT_EQ(use.locks, 0u);
    // The last switch, index 25, selects preset 12, which reads back as normalised 1.0.
    EXPECT_DOUBLE_EQ(plugin.value(preset), 1.0) << "the last switch, to the last preset, was made";
    // The view is released before the plugin is stopped.
    view->vtbl->release(view);
    stop(plugin);
}

#endif // ZARN_VST3_LIBRARY
