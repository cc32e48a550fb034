// The AAX library in the fake ACF host, in the orders real hosts call it: renders of no frames,
// parameters and chunks set from other threads (and states saved meanwhile), the master bypass
// switched during playback, and inputs that are not finite numbers.
#include "tests/deliverables/fresh_after_reset.h"
#include "tests/deliverables/host_order.h"
#include "tests/formats/aax_library_fixture.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#ifdef ZARN_AAX_LIBRARY

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace aaxtest;
using hostorder::Block;
using hostorder::Heard;

// The parameter id the bypass test passes to setValue: 1.0 before block 40 switches the master
// bypass on, and 0.0 before block 80 switches it off.
constexpr const char* bypass = "MasterBypassID";
// The master bypass keeps processing and fades to the input delayed by the latency the host
// compensates, as the VST 3 bypass does.
constexpr bool bypassKeepsTime = true;
// The chunk calls are serialised, as in the VST2 adapter: a state saved while another host thread
// loads a chunk is one chunk or the other.
constexpr bool chunkCallsSerialised = true;

// After the base setup, the fake host's rate is set to recall::rate, the rate hostorder::play
// assumes by default. Every instance made later runs at the rate of the noise it is fed, unless a
// test changes host.sampleRate.
class AAXHostOrder : public AAXLibrary {
protected:
    void SetUp() override
    {
        AAXLibrary::SetUp();
        host.sampleRate = static_cast<float>(recall::rate);
    }
};

// Renders frames of the block through its pointer arrays. frames may be shorter than the buffers
// (the last block of a play) or zero, and hostorder::play reads back only that many samples.
void render(FakeInstance& instance, Block& block, int32_t frames)
{
    instance.render(block.inPointers.data(), block.outPointers.data(), frames);
}

// Plays seconds of the steady noise through the instance in blocks of smoke::maxBlock at
// recall::rate and returns both output channels.
Heard play(FakeInstance& instance, double seconds = recall::seconds)
{
    return hostorder::play(smoke::maxBlock, seconds, [&](Block& block, int32_t frames, int) { render(instance, block, frames); });
}

} // namespace

TEST_F(AAXHostOrder, RendersOfNoFramesTakeParametersAndLeaveTheAudioAlone)
{
    // Two parameter changes at fixed block indices, applied by whatever setter each instance is
    // given: id 3 to 1.0 before block 30, id 5 to 0.2 before block 60. The reference and the
    // tested instance therefore change the same values before the same blocks.
    const auto changeAt = [](int index, auto&& set) {
        if (index == 30)
            set("3", 1.0);
        if (index == 60)
            set("5", 0.2);
    };
    FakeInstance reference(host, createParameters, process), tested(host, createParameters, process);
    // The reference takes each change directly before the block that carries it. Its output is
    // what the tested instance must match, sample for sample.
    const Heard expected = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        changeAt(index, [&](const char* id, double value) { reference.setValue(id, value); });
        render(reference, block, frames);
    });
    const Heard heard = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        // Before any change, a render of no frames with null buffers, which must neither touch the
        // pointers nor move the processing on.
        tested.render(nullptr, nullptr, 0);
        changeAt(index, [&](const char* id, double value) {
            // The value comes from another thread, but join returns before the next render, so it
            // lands in the same place as in the reference. setValue must return 0.
            std::thread([&] { EXPECT_EQ(tested.setValue(id, value), 0); }).join();
        });
        // A render of no frames with the real buffers after the change, then the full render. The
        // change must still be taken by the block with frames, where the reference took it.
        render(tested, block, 0);
        render(tested, block, frames);
    });
    EXPECT_EQ(recall::difference(heard, expected), "");
    EXPECT_NEAR(tested.value("5"), 0.2, 1e-6);
}

TEST_F(AAXHostOrder, ChunksSetWhileAnotherThreadRendersLandWhole)
{
    // Two states from one source: chunks[0] has id 3 at 1.0, and chunks[1] has id 3 back at 0.0
    // and id 5 at 0.1.
    std::vector<uint8_t> chunks[2];
    {
        FakeInstance source(host, createParameters, process);
        ASSERT_EQ(source.setValue("3", 1.0), 0);
        chunks[0] = source.saveChunk(nori);
        ASSERT_EQ(source.setValue("3", 0.0), 0);
        ASSERT_EQ(source.setValue("5", 0.1), 0);
        chunks[1] = source.saveChunk(nori);
        ASSERT_FALSE(chunks[0].empty() || chunks[1].empty());
    }
    FakeInstance instance(host, createParameters, process);
    std::atomic<bool> done{false};
    int loaded = 0;
    std::thread session([&] {
        // Loads alternate between the chunks until playback ends and at least 8 loads are done.
        // After the loop, loaded is the number of loads made.
        for (; !done.load() || loaded < 8; ++loaded) {
            std::vector<uint8_t> chunk = chunks[loaded % 2];
            if (instance.restoreChunk(nori, chunk) != 0)
                ADD_FAILURE() << "chunk " << loaded << " refused";
            std::this_thread::yield();
        }
    });
    const Heard heard = play(instance, 0.6);
    done = true;
    session.join();
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    // The last load was chunks[(loaded - 1) % 2]: after 9 loads it is index 8, so chunks[0]. The
    // saved state must equal that chunk byte for byte.
    EXPECT_EQ(instance.saveChunk(nori), chunks[(loaded - 1) % 2]) << "the last chunk set is the state, whole";
}

TEST_F(AAXHostOrder, StatesSavedWhileAChunkLoadsAreWhole)
{
    if (!chunkCallsSerialised)
        GTEST_SKIP() << "waits for the AAX chunk calls to be serialised";
    // Two states that differ in every value: a save that overlaps a load anywhere mixes them.
    std::vector<uint8_t> chunks[2];
    {
        FakeInstance source(host, createParameters, process);
        int32_t count = 0;
        // The count comes back through call selector 6. The loop sets every index below count - 1,
        // by its decimal id, to 0.9 for the first chunk and 0.1 for the second.
        ASSERT_EQ(source.call<Result>(6, &count), 0);
        for (int n = 0; n < 2; ++n) {
            for (int32_t i = 0; i + 1 < count; ++i)
                ASSERT_EQ(source.setValue(std::to_string(i).c_str(), n == 0 ? 0.9 : 0.1), 0);
            chunks[n] = source.saveChunk(nori);
        }
        ASSERT_NE(chunks[0], chunks[1]);
    }
    FakeInstance instance(host, createParameters, process);
    std::vector<uint8_t> first = chunks[1];
    ASSERT_EQ(instance.restoreChunk(nori, first), 0);
    // This counter is atomic because this thread reads it in its loop condition while the session
    // thread increments it.
    std::atomic<int> loaded{0};
    std::atomic<bool> done{false};
    std::thread session([&] {
        for (; !done.load(); ++loaded) {
            std::vector<uint8_t> chunk = chunks[loaded % 2];
            instance.restoreChunk(nori, chunk);
        }
    });
    int torn = 0;
    // The loop runs until there have been at least 3000 saves and 3000 loads, so saves keep
    // overlapping loads however the threads are scheduled.
    for (int saves = 0; saves < 3000 || loaded.load() < 3000; ++saves) { // saves all the while loads go on
        const std::vector<uint8_t> saved = instance.saveChunk(nori);
        // A save equal to neither chunk mixes values of both.
        torn += saved != chunks[0] && saved != chunks[1];
    }
    done = true;
    session.join();
    EXPECT_EQ(torn, 0) << "states saved while a chunk loads are one chunk or the other";
}

TEST_F(AAXHostOrder, RestartedSoundsAsAFreshInstanceAtTheRate)
{
    // A restart puts the new rate on the fake host, which the fixture shares with every instance,
    // and then resets the instance's field data, which must return 0.
    struct Restartable final : freshreset::Instance {
        Restartable(FakeHost& host, acf::CreateCallback create, acf::ProcessProcedure process)
            : host(host), instance(host, create, process)
        {
        }
        void restart(double rate) override
        {
            host.sampleRate = static_cast<float>(rate);
            EXPECT_EQ(instance.resetFieldData(), 0);
        }
        void process(Block& block, int32_t frames) override { render(instance, block, frames); }
        FakeHost& host;
        FakeInstance instance;
    };
    for (const freshreset::RateChange& change : freshreset::rateChanges)
        freshreset::expectResetSoundsFresh(change, [this](double rate) {
            // The host rate is set before the instance is made. The fresh instance for
            // change.after and the restarted one for change.before each start at their own rate.
            host.sampleRate = static_cast<float>(rate);
            return std::unique_ptr<freshreset::Instance>(std::make_unique<Restartable>(host, createParameters, process));
        });
}

TEST_F(AAXHostOrder, InputsThatAreNotFiniteGiveFiniteOutputAndTheSoundRecovers)
{
    FakeInstance clean(host, createParameters, process), spoiled(host, createParameters, process),
        overloaded(host, createParameters, process);
    const Heard expected = play(clean, 2.0);
    const auto playDamaged = [](FakeInstance& instance, void (*damage)(Block&, int32_t)) {
        return hostorder::play(smoke::maxBlock, 2.0, [&](Block& block, int32_t frames, int index) {
            // Blocks 10 to 13 are damaged. From 1.0 s on, the left channel's RMS must be within
            // 0.5 dB of the clean instance's.
            if (index >= 10 && index < 14)
                damage(block, frames);
            render(instance, block, frames);
        });
    };
    const Heard heard = playDamaged(spoiled, hostorder::spoil);
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    EXPECT_NEAR(recall::rmsDb(heard.left, 1.0, 2.0), recall::rmsDb(expected.left, 1.0, 2.0), 0.5)
        << "the sound is back within a second";
    // The overloaded instance is checked only for finite output.
    EXPECT_EQ(hostorder::firstNonFinite(playDamaged(overloaded, hostorder::overload)), "") << "the largest finite input";
}

TEST_F(AAXHostOrder, BypassSwitchedDuringPlaybackKeepsTheAudioInTime)
{
    // The host compensates the latency the plug-in reported, bypassed or not: the bypassed output
    // is the input delayed by it, or the audio jumps in time at every switch.
    if (!bypassKeepsTime)
        GTEST_SKIP() << "waits for the AAX master bypass to delay the input by the reported latency";
    FakeInstance instance(host, createParameters, process);
    ASSERT_FALSE(host.latencyReports.empty());
    // The latency the instance last reported to the host, in frames. Bypassed output must be the
    // input this many frames earlier.
    const auto latency = static_cast<size_t>(host.latencyReports.back());
    std::vector<float> input;
    const Heard heard = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        if (index == 40 || index == 80) {
            EXPECT_EQ(instance.setValue(bypass, index == 40 ? 1.0 : 0.0), 0);
        }
        // The left input is recorded before the render, so input[i] is the noise that went in at
        // frame i.
        input.insert(input.end(), block.in[0].begin(), block.in[0].begin() + frames);
        render(instance, block, frames);
    });
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    // Well inside the bypassed span, past any fade.
    size_t misaligned = 0;
    // Frames of blocks 50 to 77, well after the switch-on and before the switch-off. Each must
    // equal the input latency frames earlier.
    for (size_t i = 50 * smoke::maxBlock; i < 78 * smoke::maxBlock; ++i)
        misaligned += heard.left[i] != input[i - latency];
    EXPECT_EQ(misaligned, 0u) << "bypassed frames that are not the input " << latency << " frames earlier";
    FakeInstance reference(host, createParameters, process);
    const Heard expected = play(reference);
    // From 1.0 s on, after the switch-off and its fade, the output must equal, sample for sample,
    // that of a fresh instance that was never bypassed.
    const auto from = static_cast<size_t>(1.0 * recall::rate);
    EXPECT_TRUE(std::equal(heard.left.begin() + from, heard.left.end(), expected.left.begin() + from))
        << "after the bypass, what it would be had it never been bypassed";
    // Each switch crossfades over 10 ms: its frames are neither the processed nor the delayed input.
    const auto fade = static_cast<size_t>(0.01 * recall::rate);
    for (size_t start : {40 * smoke::maxBlock, 80 * smoke::maxBlock}) {
        size_t blended = 0;
        // fade - 1 frames are checked from each switch, and more than nine tenths of fade must be
        // neither signal. At 48000 Hz, fade is 480, 479 frames are checked and at least 433 must
        // be blended.
        for (size_t i = start; i + 1 < start + fade; ++i)
            blended += heard.left[i] != expected.left[i] && heard.left[i] != input[i - latency];
        EXPECT_GT(blended, fade * 9 / 10) << "the switch at frame " << start;
    }
}

TEST_F(AAXHostOrder, OnceInitialisedTheseRendersNeverAllocate)
{
    FakeInstance instance(host, createParameters, process);
    Block block(4096);
    // One normal render comes before the trap. After it, renders of no frames, 40 renders of 4096
    // frames and one of spoiled input must allocate nothing.
    render(instance, block, smoke::maxBlock);
    testkit::AllocationTrap trap;
    instance.render(nullptr, nullptr, 0);
    render(instance, block, 0);
    for (int n = 0; n < 40; ++n)
        render(instance, block, 4096);
    hostorder::spoil(block, 4096);
    render(instance, block, 4096);
    EXPECT_EQ(trap.allocations(), 0u);
}

#endif // ZARN_AAX_LIBRARY
