// The built VST2 library itself (Zarn.so, or Zarn.dll under wine), loaded the way a host loads it
// and driven only through VSTPluginMain and the effect record: the record, the chunk, audio
// through all three process variants, and floods of events and set-up calls.
#include "platform/module.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/testkit/audio_thread_probe.h"
#include "tests/testkit/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#ifdef ZARN_VST2_LIBRARY

namespace {

using vst2test::EffectHandle;
using vst2test::TestHost;
using EntryPoint = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);

// Fixture that loads the library afresh for each test and resolves VSTPluginMain by name, as a
// host does. An ASSERT failure in SetUp ends the test before its body runs. EffectHandle objects
// live in the test bodies and are destroyed before TearDown, so the library is still loaded while
// they shut down.
class VST2Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = norix::platform::openLibrary(ZARN_VST2_LIBRARY);
        ASSERT_NE(library, nullptr) << ZARN_VST2_LIBRARY;
        entry = reinterpret_cast<EntryPoint>(norix::platform::findSymbol(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
    }
    void TearDown() override { norix::platform::closeLibrary(library); }

    void* library = nullptr;
    EntryPoint entry = nullptr;
    TestHost host;
};

// A 440 Hz sine at -12 dBFS.
std::vector<float> sine(size_t frames, float rate)
{
    std::vector<float> samples(frames);
    // The phase step is 2π·440/rate, about 0.0576 rad per sample at 48000 Hz. The amplitude 0.25
    // is the -12 dBFS of the comment, since 20·log10(0.25) ≈ -12.04.
    testkit::fillSine(samples.data(), frames, 0, 0, 2.0 * std::numbers::pi * 440.0 / rate, 0.25f);
    return samples;
}

// Root mean square, summed in double. A constant 0.5 gives 0.5, and the 0.25 sine gives about
// 0.177. A count of zero divides 0 by 0 and yields NaN.
double rms(const float* samples, size_t count)
{
    double sum = 0;
    for (size_t k = 0; k < count; ++k)
        sum += double{samples[k]} * samples[k];
    return std::sqrt(sum / static_cast<double>(count));
}

} // namespace

TEST_F(VST2Library, EntryGivesTheEffectRecord)
{
    // A null host callback must produce no effect record at all.
    EXPECT_EQ(entry(nullptr), nullptr);
    EffectHandle e(entry(TestHost::callback));
    ASSERT_NE(e.get(), nullptr);
    EXPECT_EQ(e->magic, vst2::kEffectMagic);
    // Editor, replacing, program chunks, double replacing.
    EXPECT_EQ(e->flags, 0x1031);
    EXPECT_EQ(e->uniqueID, 0x40733531);
    EXPECT_EQ(e->version, 0x10001);
    EXPECT_EQ(e.call(vst2::effGetVendorVersion), 0x10001) << "hosts that read it (MusE) show the record's version";
    EXPECT_EQ(e->numPrograms, 13);
    EXPECT_EQ(e->numParams, 132);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->initialDelay, 2381);
    EXPECT_EQ(e.text(vst2::effGetEffectName), "Zarn");
    EXPECT_EQ(e.text(vst2::effGetVendorString), "Pelmar");
    EXPECT_EQ(e.text(vst2::effGetProductString), "Pelmar Zarn");
    EXPECT_EQ(e.call(vst2::effGetPlugCategory), 1);
    EXPECT_EQ(e.call(vst2::effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 0);
    EXPECT_EQ(e.call(vst2::effCanDo, 0, 0, const_cast<char*>("receiveVstTimeInfo")), 1);
    EXPECT_EQ(e.text(vst2::effGetProgramNameIndexed, 0).empty(), false);
    // Program 13 is one past the last of the 13 programs (0 to 12), so the call returns 0 and the
    // current program stays 0.
    EXPECT_EQ(e.call(vst2::effSetProgram, 0, 13), 0);
    EXPECT_EQ(e.call(vst2::effGetProgram), 0);
    EXPECT_EQ(e.call(vst2::effGetTailSize), 0);
    EXPECT_EQ(host.callsOf(vst2::audioMasterWantMidi).size(), 0u);
    // The delay reported before start, 2381, matches 54 ms at 44100 Hz. After start at 48000 Hz it
    // becomes 2592, which is 0.054 × 48000, so the latency is a fixed time scaled to the rate.
    e.start(48000.0f, 512);
    EXPECT_EQ(e->initialDelay, 2592);
}

TEST_F(VST2Library, ChunkRoundTripAndARejectedChunk)
{
    EffectHandle e(entry(TestHost::callback));
    ASSERT_NE(e.get(), nullptr);
    e.call(vst2::effSetProgram, 0, 4);
    e->setParameter(e.get(), 10, 0.3f);
    const std::vector<uint8_t> saved = e.chunk();
    // The 552-byte size and the first 16 bytes are pinned byte for byte, so any change to the
    // chunk layout or its header fails here.
    ASSERT_EQ(saved.size(), 552u);
    const std::vector<uint8_t> head(saved.begin(), saved.begin() + 16);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x0B, 0x20, 0xBA, 0x92, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}));

    EffectHandle other(entry(TestHost::callback));
    ASSERT_NE(other.get(), nullptr);
    // A second instance must accept the chunk (1) and rebuild program 4 and parameter 10. Saving
    // again must give the identical bytes.
    EXPECT_EQ(other.setChunk(saved), 1);
    EXPECT_EQ(other.call(vst2::effGetProgram), 4);
    EXPECT_FLOAT_EQ(other->getParameter(other.get(), 10), 0.3f);
    EXPECT_EQ(other.chunk(), saved);

    // Corrupting header byte 1 must make setChunk return 0. Comparing the chunk before and after
    // proves a rejected chunk leaves the state, here program 7, untouched.
    std::vector<uint8_t> bad = saved;
    bad[1] = 0;
    other.call(vst2::effSetProgram, 0, 7);
    const std::vector<uint8_t> before = other.chunk();
    EXPECT_EQ(other.setChunk(bad), 0);
    EXPECT_EQ(other.chunk(), before);
}

TEST_F(VST2Library, ProcessesAudioInAllThreeVariants)
{
    EffectHandle e(entry(TestHost::callback));
    ASSERT_NE(e.get(), nullptr);
    // 40 × 512 = 20480 frames, about 0.43 s at 48000 Hz.
    constexpr size_t block = 512, blocks = 40; // 0.43 s: well past the latency of 54 ms
    e.start(48000.0f, block);
    const std::vector<float> input = sine(block * blocks, 48000.0f);
    std::vector<float> left(input.size()), right(input.size());
    for (size_t b = 0; b < blocks; ++b) {
        // Both input channels point at the same mono sine. const_cast is needed only because the
        // callback takes non-const float pointers.
        std::array<float*, 2> in{const_cast<float*>(input.data()) + b * block, const_cast<float*>(input.data()) + b * block};
        std::array<float*, 2> out{left.data() + b * block, right.data() + b * block};
        e->processReplacing(e.get(), in.data(), out.data(), block);
    }
    for (float s : left)
        ASSERT_TRUE(std::isfinite(s));
    // The tail is 10240 frames, the second half, so the measured window starts well after the
    // 2592-sample delay. A 0.01 floor against the sine's 0.177 catches silence, not gain.
    const size_t tail = block * blocks / 2;
    EXPECT_GT(rms(left.data() + tail, tail), 0.01) << "silent output";
    EXPECT_GT(rms(right.data() + tail, tail), 0.01) << "silent output";

    // The double path is fed a constant 0.1, and only finiteness is checked.
    std::vector<double> din(block, 0.1), dleft(block), dright(block);
    std::array<double*, 2> dins{din.data(), din.data()}, douts{dleft.data(), dright.data()};
    e->processDoubleReplacing(e.get(), dins.data(), douts.data(), block);
    for (double s : dleft)
        ASSERT_TRUE(std::isfinite(s));

    // The accumulating process variant gets both outputs aliased to one buffer pre-filled with
    // 1.0. Only finiteness is checked, not the summed value.
    std::vector<float> accumulated(block, 1.0f);
    std::array<float*, 2> in{const_cast<float*>(input.data()), const_cast<float*>(input.data())};
    std::array<float*, 2> out{accumulated.data(), accumulated.data()};
    e->process(e.get(), in.data(), out.data(), block);
    for (float s : accumulated)
        ASSERT_TRUE(std::isfinite(s));
}

TEST_F(VST2Library, FloodsOfEventsAndSetUpCallsReturn)
{
    EffectHandle e(entry(TestHost::callback));
    ASSERT_NE(e.get(), nullptr);
    e.start(44100.0f, 256);
    // 10000 events arrive in one effProcessEvents call, which must still return 1.
    vst2test::EventList flood(10000);
    EXPECT_EQ(e.call(vst2::effProcessEvents, 0, 0, flood.list()), 1);
    // 5000 rate and block-size calls are made with mains off, then mains is turned back on. One
    // in-place block must still produce a finite last sample.
    e.call(vst2::effMainsChanged, 0, 0);
    for (int i = 0; i < 5000; ++i) {
        e.call(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e.call(vst2::effSetBlockSize, 0, 256);
    }
    e.call(vst2::effMainsChanged, 0, 1);
    std::vector<float> l(256), r(256);
    std::array<float*, 2> io{l.data(), r.data()};
    e->processReplacing(e.get(), io.data(), io.data(), 256);
    EXPECT_TRUE(std::isfinite(l[255]));
}

TEST_F(VST2Library, ARateTheAnalysisCannotServePassesTheInputThroughDelayedByTheLatency)
{
    EffectHandle e(entry(TestHost::callback));
    ASSERT_NE(e.get(), nullptr);
    // At 1000 Hz the latency is still 54 ms, which is 54 samples. The outputs are pre-filled with
    // 3.0 so any unwritten sample shows. Exact equality holds because the input is copied
    // unchanged: zeros for samples 0 to 53, then 0.5.
    e.start(1000.0f, 256);
    EXPECT_EQ(e->initialDelay, 54);
    std::vector<float> in(256, 0.5f), left(256, 3.0f), right(256, 3.0f);
    std::array<float*, 2> ins{in.data(), in.data()}, outs{left.data(), right.data()};
    e->processReplacing(e.get(), ins.data(), outs.data(), 256);
    for (size_t n = 0; n < 256; ++n) {
        ASSERT_EQ(left[n], n < 54 ? 0.0f : 0.5f) << n;
        ASSERT_EQ(right[n], left[n]) << n;
    }
}

TEST_F(VST2Library, EditorOpensInTheHostWindowAndClosesTwentyTimesWithoutLeaking)
{
    ZARN_REQUIRE_EDITOR_WINDOWS();
    editorhost::ParentWindow parent;
    ASSERT_TRUE(parent);
    EffectHandle e(entry(TestHost::callback));
    ASSERT_NE(e.get(), nullptr);
    e.start(48000.0f, 512);

    vst2::ERect* rect = nullptr;
    // effEditGetRect writes a pointer to the editor rectangle into rect and returns 1. The size
    // must be 800 × 550.
    ASSERT_EQ(e.call(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 800);
    EXPECT_EQ(rect->bottom - rect->top, 550);

    // One open/close round: opening must attach exactly one child window to the parent, three idle
    // calls let it run, and closing must remove it.
    auto cycle = [&] {
        ASSERT_EQ(e.call(vst2::effEditOpen, 0, 0, parent.handle()), 1);
        EXPECT_EQ(parent.childCount(), 1u);
        for (int i = 0; i < 3; ++i)
            e.call(vst2::effEditIdle);
        e.call(vst2::effEditClose);
        EXPECT_EQ(parent.childCount(), 0u);
    };
    cycle(); // the first view creates the editor, which stays with the instance
    // The baseline is taken after the first round, so the editor's one-time creation is not
    // counted as a leak across the next 20 rounds.
    const auto before = editorhost::ResourceUse::now();
    for (int i = 0; i < 20; ++i)
        cycle();
    editorhost::expectNoLeak(before, editorhost::ResourceUse::now());
}

namespace {

// A host that records nothing (recording would allocate on the plug-in's thread).
intptr_t VST2_CALL quietHost(vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float)
{
    // Returns 0 for every opcode and touches nothing, so calls back into the host add no
    // allocations or locks to the counts.
    return 0;
}

} // namespace

// Some hosts send program changes on the audio thread: with the editor open, the switch and the
// editor's repaints of every changed parameter neither lock nor allocate there.
TEST_F(VST2Library, ProgramChangesOnTheAudioThreadWithTheEditorOpenNeitherAllocateNorLock)
{
    ZARN_REQUIRE_EDITOR_WINDOWS();
    editorhost::ParentWindow parent;
    ASSERT_TRUE(parent);
    EffectHandle e(entry(quietHost));
    e.start(48000.0f, 512);
    ASSERT_EQ(e.call(vst2::effEditOpen, 0, 0, parent.handle()), 1);
    e.call(vst2::effEditIdle);
    std::vector<float> left(512), right(512);
    float* channels[] = {left.data(), right.data()};
    // `use` reports the allocations and locks counted while the lambda ran. Each program switch is
    // followed by an in-place 512-frame block, with channels serving as both input and output.
    const testkit::AudioThreadUse use = testkit::runOnAudioThread([&] {
        for (int round = 0; round < 2; ++round)
            for (intptr_t program : {3, 7, 13, 0, 12, -1, 5}) { // 13 and -1 lie outside the bank
                e.call(vst2::effSetProgram, 0, program);
                e->processReplacing(e.get(), channels, channels, 512);
            }
    });
    EXPECT_EQ(use.allocations, 0u);
    EXPECT_EQ(use.locks, 0u);
    // 5 is the last program set in the second round, so it must be current afterwards.
    EXPECT_EQ(e.call(vst2::effGetProgram), 5);
    // A final idle lets the editor take its pending repaints off the audio thread before it
    // closes.
    e.call(vst2::effEditIdle);
    e.call(vst2::effEditClose);
}

#endif // ZARN_VST2_LIBRARY
