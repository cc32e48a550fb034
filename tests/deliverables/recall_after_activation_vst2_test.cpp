// The VST2 library as hosts recall a session: a program change or a saved chunk often arrives
// right after the host switched the effect on. The instance must sound exactly as one that had
// the program or chunk before it was switched on.
#include "tests/deliverables/recall_host.h"
#include "tests/formats/vst2_test_host.h"

#include <gtest/gtest.h>

#ifdef ZARN_VST2_LIBRARY

#include <functional>

namespace {

using vst2test::EffectHandle;
using vst2test::TestHost;
using EntryPoint = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);

constexpr int32_t selectivity = 3;

int32_t programIndex(EffectHandle& effect, const std::string& name)
{
    for (int32_t i = 0; i < effect->numPrograms; ++i)
        if (effect.text(vst2::effGetProgramNameIndexed, i) == name)
            return i;
    return -1;
}

recall::Heard play(EffectHandle& effect)
{
    return recall::playNoise([&](smoke::StereoBuffers& buffers, int32_t frames) {
        effect->processReplacing(effect.get(), buffers.inPointers.data(), buffers.outPointers.data(), frames);
    });
}

} // namespace

TEST(VST2Recall, ProgramsAndChunksRightAfterSwitchOnSoundAsIfHeldBefore)
{
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    const auto entry = library.find<EntryPoint>("VSTPluginMain");
    TestHost host;

    // The chunks a host saved: one with Selectivity 5, one with the factory preset selected.
    std::vector<uint8_t> selectivityChunk, presetChunk;
    int32_t preset = -1;
    {
        EffectHandle source(entry(TestHost::callback));
        ASSERT_NE(source.get(), nullptr);
        preset = programIndex(source, recall::presetName);
        ASSERT_GE(preset, 0) << recall::presetName;
        source->setParameter(source.get(), selectivity, 1.0f);
        selectivityChunk = source.chunk();
        source.call(vst2::effSetProgram, 0, preset);
        presetChunk = source.chunk();
        ASSERT_FALSE(selectivityChunk.empty() || presetChunk.empty());
    }

    struct Case {
        const char* name;
        std::function<void(EffectHandle&)> recall;
    };
    const Case cases[] = {
        {"program", [&](EffectHandle& e) { e.call(vst2::effSetProgram, 0, preset); }},
        {"chunk with Selectivity 5", [&](EffectHandle& e) { ASSERT_EQ(e.setChunk(selectivityChunk), 1); }},
        {"chunk with the factory preset", [&](EffectHandle& e) { ASSERT_EQ(e.setChunk(presetChunk), 1); }},
        {"Selectivity 5 as automation", [](EffectHandle& e) { e->setParameter(e.get(), selectivity, 1.0f); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EffectHandle held(entry(TestHost::callback)), after(entry(TestHost::callback));
        ASSERT_TRUE(held.get() && after.get());
        test.recall(held);
        held.start(static_cast<float>(recall::rate), smoke::maxBlock);
        const recall::Heard expected = play(held);

        after.start(static_cast<float>(recall::rate), smoke::maxBlock);
        test.recall(after);
        EXPECT_EQ(recall::difference(play(after), expected), "") << "recalled right after switch-on";

        // Played at the defaults, switched off and on again, then recalled.
        EffectHandle again(entry(TestHost::callback));
        again.start(static_cast<float>(recall::rate), smoke::maxBlock);
        play(again);
        again.call(vst2::effMainsChanged, 0, 0);
        again.call(vst2::effMainsChanged, 0, 1);
        test.recall(again);
        EXPECT_EQ(recall::difference(play(again), expected), "") << "recalled right after switching on again";
    }
}

#endif // ZARN_VST2_LIBRARY
