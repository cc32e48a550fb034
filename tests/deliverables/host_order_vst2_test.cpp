// The VST2 library in the orders real hosts call it: process calls of no frames (with and without
// buffers), parameters set from another thread between blocks, processing before the effect was
// switched on, switching off and on at another rate, chunks set while another thread processes,
// blocks longer than the announced block size, inputs that are not finite numbers, and program
// changes on the audio thread while the editor exists.
#include "tests/deliverables/fresh_after_reset.h"
#include "tests/deliverables/host_order.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/audio_thread_probe.h"

#include <gtest/gtest.h>

#ifdef ZARN_VST2_LIBRARY

#include <atomic>
#include <functional>
#include <thread>

namespace {

using vst2test::EffectHandle;
using vst2test::TestHost;
using EntryPoint = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);
using hostorder::Block;
using hostorder::Heard;

constexpr int32_t selectivity = 3, threshold = 5, inputGain = 0;
// The test rate as the float that the VST2 calls take.
constexpr float rate = static_cast<float>(recall::rate);

class VST2HostOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
        entry = library.find<EntryPoint>("VSTPluginMain");
        ASSERT_NE(entry, nullptr);
    }
    // Each call makes a new effect through the library's entry point, with the test host's
    // callback.
    EffectHandle create() { return EffectHandle(entry(TestHost::callback)); }

    smoke::Library library{ZARN_VST2_LIBRARY};
    EntryPoint entry = nullptr;
    TestHost host;
};

void processReplacing(EffectHandle& effect, Block& block, int32_t frames)
{
    // Processes frames of the block through its float pointer arrays. frames may be zero or
    // shorter than the buffers.
    effect->processReplacing(effect.get(), block.inPointers.data(), block.outPointers.data(), frames);
}

Heard play(EffectHandle& effect, int32_t blockFrames = smoke::maxBlock, double seconds = recall::seconds)
{
    return hostorder::play(blockFrames, seconds, [&](Block& block, int32_t frames, int) { processReplacing(effect, block, frames); });
}

} // namespace

TEST_F(VST2HostOrder, CallsOfNoFramesTakeParametersAndLeaveTheAudioAlone)
{
    // The reference sets its parameters right before the block that takes them; the instance under
    // test gets them from another thread, between blocks, followed by calls of no frames.
    const auto changeAt = [](int index, auto&& set) {
        if (index == 30)
            set(selectivity, 1.0f);
        if (index == 60)
            set(threshold, 0.2f);
    };
    EffectHandle reference = create(), tested = create();
    reference.start(rate, smoke::maxBlock);
    tested.start(rate, smoke::maxBlock);
    const Heard expected = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        changeAt(index, [&](int32_t id, float value) { reference->setParameter(reference.get(), id, value); });
        processReplacing(reference, block, frames);
    });

    // A double buffer filled with 7.0, shared by both channel pointers. A double call of no frames
    // must leave its first value at 7.0.
    std::vector<double> outputs(smoke::maxBlock, 7.0);
    std::vector<double*> doubles{outputs.data(), outputs.data()};
    const Heard heard = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        changeAt(index, [&](int32_t id, float value) {
            // The value is set from a joined thread, so it lands before the same block as in the
            // reference.
            std::thread([&] { tested->setParameter(tested.get(), id, value); }).join();
        });
        // Four calls of no frames, float and double, with the block's buffers, with null and with
        // the double buffer, all before the real block. None may advance the processing or write
        // output.
        processReplacing(tested, block, 0);
        tested->processReplacing(tested.get(), nullptr, nullptr, 0);
        tested->processDoubleReplacing(tested.get(), nullptr, nullptr, 0);
        tested->processDoubleReplacing(tested.get(), doubles.data(), doubles.data(), 0);
        processReplacing(tested, block, frames);
    });
    EXPECT_EQ(recall::difference(heard, expected), "");
    EXPECT_EQ(outputs[0], 7.0) << "a call of no frames writes nothing";
    // The value set from the other thread is what the effect reports back.
    EXPECT_FLOAT_EQ(tested->getParameter(tested.get(), threshold), 0.2f);
}

TEST_F(VST2HostOrder, ParametersFromAnotherThreadWhileProcessingKeepTheOutputFinite)
{
    EffectHandle effect = create();
    effect.start(rate, smoke::maxBlock);
    std::atomic<bool> done{false};
    std::thread automation([&] {
        // Selectivity cycles through 0, 0.2, ... 1.0 and the input gain through ninths from 0 to 1
        // for as long as the 0.5 s of processing lasts. Only finite output is checked.
        for (int i = 0; !done.load(); ++i) {
            effect->setParameter(effect.get(), selectivity, static_cast<float>(i % 6) / 5.0f);
            effect->setParameter(effect.get(), inputGain, static_cast<float>(i % 10) / 9.0f);
            std::this_thread::yield();
        }
    });
    const Heard heard = play(effect, smoke::maxBlock, 0.5);
    done = true;
    automation.join();
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
}

TEST_F(VST2HostOrder, OrdersOfSwitchingOnSoundAsAFreshInstanceAtTheRate)
{
    struct Case {
        const char* name;
        std::function<void(EffectHandle&)> before; // what the host did before the compared audio
    };
    const Case cases[] = {
        {"processing before the first switch-on",
         [](EffectHandle& e) {
             // Rate and block size are set with no effMainsChanged, so play processes an effect
             // that was never switched on.
             e.call(vst2::effSetSampleRate, 0, 0, nullptr, rate);
             e.call(vst2::effSetBlockSize, 0, smoke::maxBlock);
         }},
        {"off, new rate, on",
         [](EffectHandle& e) {
             e.start(44100.0f, smoke::maxBlock);
             play(e, smoke::maxBlock, 0.3);
             e.call(vst2::effMainsChanged, 0, 0);
             e.call(vst2::effSetSampleRate, 0, 0, nullptr, rate);
             e.call(vst2::effMainsChanged, 0, 1);
         }},
        {"the rate changed while on (taken by the next block)",
         [](EffectHandle& e) {
             e.start(44100.0f, smoke::maxBlock);
             play(e, smoke::maxBlock, 0.3);
             // The rate changes while the effect is on, with no switch-off, and the next
             // processReplacing must take it.
             e.call(vst2::effSetSampleRate, 0, 0, nullptr, rate);
         }},
        {"a rate the analysis cannot serve (the input passes, delayed), then off, a good rate, on",
         [](EffectHandle& e) {
             e.start(4000.0f, smoke::maxBlock);
             // At 4000 Hz the output must still be finite, with some left sample above zero, so
             // the input is passing through.
             const Heard passed = play(e, smoke::maxBlock, 0.1);
             EXPECT_EQ(hostorder::firstNonFinite(passed), "");
             EXPECT_GT(*std::max_element(passed.left.begin(), passed.left.end()), 0.0f);
             e.call(vst2::effMainsChanged, 0, 0);
             e.call(vst2::effSetSampleRate, 0, 0, nullptr, rate);
             e.call(vst2::effMainsChanged, 0, 1);
         }},
        {"off and on twice, the rate changed while off",
         [](EffectHandle& e) {
             // Starts at 96 kHz with 256-frame blocks, then is switched off and on twice: first at
             // 44100 Hz, then at the test rate, each time with block size smoke::maxBlock.
             e.start(96000.0f, 256);
             play(e, 256, 0.2);
             for (float r : {44100.0f, rate}) {
                 e.call(vst2::effMainsChanged, 0, 0);
                 e.call(vst2::effSetSampleRate, 0, 0, nullptr, r);
                 e.call(vst2::effSetBlockSize, 0, smoke::maxBlock);
                 e.call(vst2::effMainsChanged, 0, 1);
             }
         }},
    };
    // The expected output comes from an effect started at the test rate and played with no
    // history. Each case gets its own new effect.
    EffectHandle fresh = create();
    fresh.start(rate, smoke::maxBlock);
    const Heard expected = play(fresh);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EffectHandle effect = create();
        test.before(effect);
        EXPECT_EQ(recall::difference(play(effect), expected), "");
    }
}

TEST_F(VST2HostOrder, SwitchedOffAndOnAtTheSameRateSoundsTheSameWhateverCameBefore)
{
    if (!hostorder::resetClearsAnalysisHistory)
        GTEST_SKIP() << hostorder::analysisHistoryFix;
    Heard heard[2];
    // One effect is fed the noise at full level and another at a quarter of it. After the switch
    // off and on, both must play the same samples.
    for (size_t k = 0; k < 2; ++k) {
        EffectHandle effect = create();
        effect.start(rate, smoke::maxBlock);
        hostorder::play(smoke::maxBlock, hostorder::priorSeconds,
                        hostorder::atGain(hostorder::priorGains[k], [&](Block& block, int32_t frames, int) {
                            processReplacing(effect, block, frames);
                        }));
        effect.call(vst2::effMainsChanged, 0, 0); // a host stops and starts its transport
        effect.call(vst2::effMainsChanged, 0, 1);
        heard[k] = play(effect);
    }
    EXPECT_EQ(recall::difference(heard[1], heard[0]), "") << "nothing of the audio before comes out again";
}

TEST_F(VST2HostOrder, SwitchedOffAndOnSoundsAsAFreshInstanceAtTheRate)
{
    struct Restartable final : freshreset::Instance {
        explicit Restartable(vst2::AEffect* made) : effect(made) {}
        // Switches off, sets the new rate and switches on again, for both the same-rate change and
        // the change from 88.2 to 96 kHz.
        void restart(double rate) override
        {
            effect.call(vst2::effMainsChanged, 0, 0);
            effect.call(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
            effect.call(vst2::effMainsChanged, 0, 1);
        }
        void process(Block& block, int32_t frames) override { processReplacing(effect, block, frames); }
        EffectHandle effect;
    };
    for (const freshreset::RateChange& change : freshreset::rateChanges)
        freshreset::expectResetSoundsFresh(change, [this](double rate) {
            auto made = std::make_unique<Restartable>(entry(TestHost::callback));
            // A null effect yields a null pointer, which the ASSERT_TRUE in expectResetSoundsFresh
            // catches.
            if (!made->effect.get())
                return std::unique_ptr<freshreset::Instance>();
            made->effect.start(static_cast<float>(rate), smoke::maxBlock);
            return std::unique_ptr<freshreset::Instance>(std::move(made));
        });
}

TEST_F(VST2HostOrder, BlocksLongerThanTheAnnouncedSizeAreProcessedWhole)
{
    // Both effects announce 64 frames. The overrun one is processed in blocks of 4096 and must
    // match the other sample for sample.
    EffectHandle announced = create(), overrun = create();
    announced.start(rate, 64);
    overrun.start(rate, 64);
    const Heard expected = play(announced, 64);
    const Heard heard = play(overrun, 4096);
    EXPECT_EQ(recall::difference(heard, expected), "");
}

TEST_F(VST2HostOrder, ChunksSetWhileAnotherThreadProcessesLandWhole)
{
    std::vector<uint8_t> chunks[2];
    {
        EffectHandle source = create();
        // chunks[0] holds two changed parameters. chunks[1] is saved after effSetProgram to
        // program 3, and the assertion below makes sure the two differ.
        source->setParameter(source.get(), selectivity, 1.0f);
        source->setParameter(source.get(), threshold, 0.1f);
        chunks[0] = source.chunk();
        source.call(vst2::effSetProgram, 0, 3);
        chunks[1] = source.chunk();
        ASSERT_NE(chunks[0], chunks[1]);
    }
    // One host thread loads the chunks, another saves the state (an autosave) while audio runs.
    EffectHandle effect = create();
    effect.start(rate, smoke::maxBlock);
    // The effect starts from chunks[1]. setChunk returns 1 when the chunk is taken.
    ASSERT_EQ(effect.setChunk(chunks[1]), 1);
    std::atomic<bool> done{false};
    int loaded = 0, torn = 0;
    std::thread session([&] {
        // Loads alternate until playback ends and at least 8 are done. After the join, loaded is
        // the number of loads made.
        for (; !done.load() || loaded < 8; ++loaded) {
            if (effect.setChunk(chunks[loaded % 2]) != 1)
                ADD_FAILURE() << "chunk " << loaded << " refused";
            std::this_thread::yield();
        }
    });
    std::thread autosave([&] {
        while (!done.load()) {
            void* data = nullptr;
            // effGetChunk returns the size and points data at the bytes, which are copied at once
            // while the loads go on.
            const intptr_t size = effect.call(vst2::effGetChunk, 0, 0, &data);
            const auto* bytes = static_cast<const uint8_t*>(data);
            const std::vector<uint8_t> saved(bytes, bytes + size);
            // A saved state equal to neither chunk mixes the two. torn is read only after the
            // join.
            torn += saved != chunks[0] && saved != chunks[1];
        }
    });
    const Heard heard = play(effect, smoke::maxBlock, 0.6);
    done = true;
    session.join();
    autosave.join();
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    EXPECT_EQ(torn, 0) << "states saved while a chunk loads are one chunk or the other";
    // The last load was chunks[(loaded - 1) % 2]: after 9 loads, that is chunks[0].
    EXPECT_EQ(effect.chunk(), chunks[(loaded - 1) % 2]) << "the last chunk set is the state, whole";
}

TEST_F(VST2HostOrder, SwitchingOffAndOnFromAnotherThreadWhileProcessingKeepsTheOutputFinite)
{
    // Some hosts switch an effect, change its rate or block size from their main thread while the
    // audio thread still runs it: the next block takes the new set-up, none reads a buffer that
    // was resized under it.
    EffectHandle effect = create();
    effect.start(rate, smoke::maxBlock);
    std::atomic<bool> done{false};
    std::thread session([&] {
        const float rates[] = {44100.0f, rate, 96000.0f};
        const intptr_t sizes[] = {64, smoke::maxBlock, 2048};
        // Each pass switches off, sets rates[i % 3] and sizes[i % 3], switches on, and on even
        // passes changes the rate again while on. Pass 0 goes to 44100 Hz with 64 frames, then to
        // the test rate while on; pass 1 goes to the test rate with smoke::maxBlock.
        for (int i = 0; !done.load(); ++i) {
            effect.call(vst2::effMainsChanged, 0, 0);
            effect.call(vst2::effSetSampleRate, 0, 0, nullptr, rates[i % 3]);
            effect.call(vst2::effSetBlockSize, 0, sizes[i % 3]);
            effect.call(vst2::effMainsChanged, 0, 1);
            if (i % 2 == 0)
                effect.call(vst2::effSetSampleRate, 0, 0, nullptr, rates[(i + 1) % 3]); // while on
            std::this_thread::yield();
        }
    });
    // Processed in 1024-frame blocks on this thread while the set-up changes. Only finite output
    // is checked.
    const Heard heard = play(effect, 1024, 0.6);
    done = true;
    session.join();
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
}

TEST_F(VST2HostOrder, InputsThatAreNotFiniteGiveFiniteOutputAndTheSoundRecovers)
{
    // Every other block in double precision: both replacing variants see the broken samples.
    const auto playSpoiled = [](EffectHandle& effect, void (*damage)(Block&, int32_t)) {
        // Double buffers are kept across blocks and refilled by assign, so each odd block gets a
        // copy of its float input and a zeroed output.
        std::vector<double> in[2], out[2];
        return hostorder::play(smoke::maxBlock, 2.0, [&](Block& block, int32_t frames, int index) {
            // Blocks 10 to 13 are damaged: blocks 10 and 12 go through processReplacing, blocks 11
            // and 13 through processDoubleReplacing.
            if (index >= 10 && index < 14)
                damage(block, frames);
            if (index % 2 == 0) {
                processReplacing(effect, block, frames);
                return;
            }
            double *ins[2], *outs[2];
            for (size_t c = 0; c < 2; ++c) {
                in[c].assign(block.in[c].begin(), block.in[c].begin() + frames);
                out[c].assign(static_cast<size_t>(frames), 0.0);
                ins[c] = in[c].data();
                outs[c] = out[c].data();
            }
            effect->processDoubleReplacing(effect.get(), ins, outs, frames);
            // The double output is written back into the block as float, where hostorder::play
            // reads it.
            for (size_t c = 0; c < 2; ++c)
                std::transform(out[c].begin(), out[c].end(), block.out[c].begin(), [](double s) { return static_cast<float>(s); });
        });
    };
    EffectHandle clean = create(), spoiled = create(), overloaded = create();
    for (EffectHandle* effect : {&clean, &spoiled, &overloaded})
        effect->start(rate, smoke::maxBlock);
    const Heard expected = play(clean, smoke::maxBlock, 2.0);
    const Heard heard = playSpoiled(spoiled, hostorder::spoil);
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    // From 1.0 s on, the left channel's level must be within 0.5 dB of the clean effect's.
    EXPECT_NEAR(recall::rmsDb(heard.left, 1.0, 2.0), recall::rmsDb(expected.left, 1.0, 2.0), 0.5)
        << "the sound is back within a second";
    EXPECT_EQ(hostorder::firstNonFinite(playSpoiled(overloaded, hostorder::overload)), "") << "the largest finite input";
}

TEST_F(VST2HostOrder, OnceSwitchedOnTheseOrdersNeverAllocate)
{
    EffectHandle effect = create();
    effect.start(rate, 64);
    Block block(4096);
    // The double input is all NaN. One buffer serves both input channels and one serves both
    // outputs, for the double call inside the trap.
    std::vector<double> in(4096, std::numeric_limits<double>::quiet_NaN()), out(4096);
    double* ins[] = {in.data(), in.data()};
    double* outs[] = {out.data(), out.data()};
    // One 64-frame block comes before the trap. Everything inside it must allocate nothing,
    // including the 4096-frame blocks far above the announced 64.
    processReplacing(effect, block, 64);
    testkit::AllocationTrap trap;
    processReplacing(effect, block, 0);
    effect->processReplacing(effect.get(), nullptr, nullptr, 0);
    effect->processDoubleReplacing(effect.get(), nullptr, nullptr, 0);
    // Each of the two parameters is set to 1.0 and followed by 40 blocks of 4096 frames.
    for (int32_t id : {selectivity, 127}) { // the analysis built anew: its storage is in place
        effect->setParameter(effect.get(), id, 1.0f);
        for (int n = 0; n < 40; ++n)
            processReplacing(effect, block, 4096);
    }
    effect->processDoubleReplacing(effect.get(), ins, outs, 4096);
    EXPECT_EQ(trap.allocations(), 0u);
}

namespace {

// A host that records nothing (recording would allocate on the plug-in's thread): it counts the
// automation it hears.
std::atomic<int> automated{0};
// Returns 0 for every opcode and counts only audioMasterAutomate, with an atomic add and nothing
// else.
intptr_t VST2_CALL quietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    if (opcode == vst2::audioMasterAutomate)
        automated.fetch_add(1);
    return 0;
}

} // namespace

TEST_F(VST2HostOrder, ProgramChangesOnTheAudioThreadWithTheEditorMadeNeitherAllocateNorLock)
{
    // Made with quietHost instead of TestHost::callback, so the effect's calls to its host record
    // nothing.
    EffectHandle effect(entry(quietHost));
    effect.start(rate, 64);
    vst2::ERect* rect = nullptr;
    ASSERT_EQ(effect.call(vst2::effEditGetRect, 0, 0, &rect), 1); // the editor exists and listens
    Block block(64);
    processReplacing(effect, block, 64);
    // The count restarts from zero after the setup, so only automation from the program changes
    // counts.
    automated = 0;
    // Every program change and block runs on the probe's audio thread, and the returned use holds
    // the allocations and locks counted there.
    const testkit::AudioThreadUse use = testkit::runOnAudioThread([&] {
        for (int round = 0; round < 2; ++round)
            for (intptr_t program : {3, 7, 13, 0, 12, -1, 5}) { // 13 and -1 lie outside the bank
                effect.call(vst2::effSetProgram, 0, program);
                processReplacing(effect, block, 64);
            }
    });
    EXPECT_EQ(use.allocations, 0u);
    EXPECT_EQ(use.locks, 0u);
    // 5 is the last program set in each round, after the out-of-bank 13 and -1.
    EXPECT_EQ(effect.call(vst2::effGetProgram), 5);
    // At least one audioMasterAutomate must have reached quietHost during the changes.
    EXPECT_GT(automated.load(), 0) << "the host heard of the changed values";
}

#endif // ZARN_VST2_LIBRARY
