// The VST 3 deliverable (Zarn.vst3/Contents/<arch>/): its factory, an instance at each host rate,
// and its state saved, disturbed and restored.
#include "tests/deliverables/smoke_host.h"
#include "tests/deliverables/vst3_module.h"
#include "tests/formats/vst3_test_host.h"

#include <gtest/gtest.h>

#ifdef ZARN_VST3_LIBRARY

namespace {

using namespace vst3test;

// Points the block's input and output bus at the buffers' pointer arrays for frames samples.
// ASSERT_EQ inside a void helper returns only from the helper, so a failed process call is
// reported and the test goes on.
void processBlock(Plugin& plugin, smoke::StereoBuffers& buffers, int32_t frames)
{
    AudioBlock block(2, 2, 0);
    block.inBus.channelBuffers32 = buffers.inPointers.data();
    block.outBus.channelBuffers32 = buffers.outPointers.data();
    block.data.numSamples = frames;
    ASSERT_EQ(plugin.process(block), kResultOk);
}

} // namespace

TEST(VST3Deliverable, Smoke)
{
    smoke::VST3Module module(ZARN_VST3_LIBRARY);
    ASSERT_TRUE(module.library()) << ZARN_VST3_LIBRARY;
    ASSERT_EQ(module.library().missing(ZARN_VST3_EXPORTS), std::vector<std::string>{});
    IPluginFactory3* factory = module.factory();
    ASSERT_NE(factory, nullptr) << module.failure();

    for (double rate : smoke::hostRates) {
        // Declared before the Plugin in the same scope, so it is destroyed after the Plugin.
        HostApplication application; // outlives the instance that holds it
        Plugin plugin = Plugin::fromFactory(factory);
        ASSERT_TRUE(plugin) << rate;
        // The peak check below uses the same rule as runOneSecond: a non-finite sample makes the
        // peak NaN, which fails the comparison.
        plugin.start(rate, smoke::maxBlock, application.context());
        const smoke::Run run = smoke::runOneSecond(rate, [&](auto& buffers, int32_t frames) { processBlock(plugin, buffers, frames); });
        EXPECT_GT(run.peak, 0.01f) << rate << ": audio comes out (NaN: a sample was not finite)";

        // Three parameters go to 0.8 and are saved, then to 0.1, and the saved state is restored.
        for (ParamID id : {3u, 5u, 40u})
            plugin.set(id, 0.8);
        const std::vector<uint8_t> saved = plugin.state();
        ASSERT_FALSE(saved.empty());
        for (ParamID id : {3u, 5u, 40u})
            plugin.set(id, 0.1);
        MemoryStream stream(saved);
        ASSERT_EQ(plugin.restore(stream), kResultOk) << rate;
        // After the restore, parameter 5 reads 0.8 again and a fresh save gives identical bytes.
        EXPECT_NEAR(plugin.value(5), 0.8, 1e-6) << rate;
        EXPECT_EQ(plugin.state(), saved) << rate << ": the restored state saves the same bytes";

        // Fresh buffers are zero-filled, so this block runs silent input through the restored
        // instance; its left output must contain no NaN.
        smoke::StereoBuffers after;
        processBlock(plugin, after, smoke::maxBlock);
        EXPECT_FALSE(std::isnan(testkit::peakOf(after.out[0].data(), smoke::maxBlock))) << rate;
        // Shutdown runs in the reverse order of starting: processing off, then deactivate, then
        // terminate.
        plugin.processor->vtbl->setProcessing(plugin.processor, 0);
        plugin.component->vtbl->setActive(plugin.component, 0);
        plugin.component->vtbl->terminate(plugin.component);
    }
}

#endif // ZARN_VST3_LIBRARY
