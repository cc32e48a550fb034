// The VST2 deliverable (Zarn.so, Zarn.dll): its effect record, an instance at each host rate, and
// its chunk saved, disturbed and restored.
#include "tests/deliverables/smoke_host.h"
#include "tests/formats/vst2_test_host.h"

#include <gtest/gtest.h>

#ifdef ZARN_VST2_LIBRARY

namespace {

using vst2test::EffectHandle;
using vst2test::TestHost;
using EntryPoint = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);

} // namespace

// Each host rate gets a fresh effect from the entry point, and the audio check and the chunk round
// trip below run on that instance.
TEST(VST2Deliverable, Smoke)
{
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    // An empty result means every name listed in ZARN_VST2_EXPORTS resolves; on failure, gtest
    // prints the names that are missing.
    ASSERT_EQ(library.missing(ZARN_VST2_EXPORTS), std::vector<std::string>{});
    const auto entry = library.find<EntryPoint>("VSTPluginMain");
    TestHost host;

    for (double rate : smoke::hostRates) {
        EffectHandle effect(entry(TestHost::callback));
        ASSERT_NE(effect.get(), nullptr) << rate;
        ASSERT_EQ(effect->magic, vst2::kEffectMagic);
        effect.start(static_cast<float>(rate), smoke::maxBlock);
        const smoke::Run run = smoke::runOneSecond(rate, [&](auto& buffers, int32_t frames) {
            effect->processReplacing(effect.get(), buffers.inPointers.data(), buffers.outPointers.data(), frames);
        });
        // runOneSecond turns the peak into NaN when any sample was not finite, and NaN > 0.01 is
        // false, so both silence and a bad sample fail here.
        EXPECT_GT(run.peak, 0.01f) << rate << ": audio comes out (NaN: a sample was not finite)";

        // Three parameters are set to 0.8 and saved, then changed to 0.1 before the chunk is
        // restored.
        for (int32_t index : {3, 5, 40})
            effect->setParameter(effect.get(), index, 0.8f);
        const std::vector<uint8_t> saved = effect.chunk();
        ASSERT_FALSE(saved.empty()) << rate;
        for (int32_t index : {3, 5, 40})
            effect->setParameter(effect.get(), index, 0.1f);
        ASSERT_EQ(effect.setChunk(saved), 1) << rate;
        // Parameter 5 must read 0.8 again after the restore, within 1e-6.
        EXPECT_NEAR(effect->getParameter(effect.get(), 5), 0.8f, 1e-6f) << rate;
        // Saving again must give the very bytes that were restored, so the round trip changes
        // nothing.
        EXPECT_EQ(effect.chunk(), saved) << rate << ": the restored state saves the same bytes";
    }
}

#endif // ZARN_VST2_LIBRARY
