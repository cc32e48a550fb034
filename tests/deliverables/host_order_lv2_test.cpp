// The LV2 library in the orders real hosts call it: runs of no frames (with the audio ports
// connected or not, with control values changed), runs before the first activation, deactivation
// and activation again, runs longer than the announced maximum block length, and inputs or control
// values that are not finite numbers.
#include "tests/deliverables/fresh_after_reset.h"
#include "tests/deliverables/host_order.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#ifdef ZARN_LV2_LIBRARY

#include <functional>

namespace {

using hostorder::Block;
using hostorder::Heard;
using DescriptorExport = const LV2_Descriptor* (*)(uint32_t);

// Ports 0 to 131 are the control ports. The audio inputs follow at 132 and 133, the outputs at 134
// and 135, and the latency output at 136.
constexpr uint32_t controlPorts = 132;
constexpr uint32_t selectivityPort = 3, thresholdPort = 5, listenPort = 126;

// One stereo instance as a host holds it: its own features, its control values and latency port
// connected at instantiation; activation and the audio ports left to the test.
class Instance {
public:
    // Every control starts at 0.5, and the host features are made with maxBlockLength. If
    // instantiate returns null, no port is connected, the instance tests false and the destructor
    // does nothing.
    Instance(const LV2_Descriptor* descriptor, int64_t maxBlockLength = smoke::maxBlock, double rate = recall::rate)
        : descriptor_(descriptor), host_(maxBlockLength), controls_(controlPorts, 0.5f)
    {
        handle_ = descriptor_->instantiate(descriptor_, rate, "", host_.list());
        if (!handle_)
            return;
        for (uint32_t i = 0; i < controlPorts; ++i)
            descriptor_->connect_port(handle_, i, &controls_[i]);
        // The latency output goes to latency_, which starts at -1. The audio ports stay
        // unconnected until connect.
        descriptor_->connect_port(handle_, controlPorts + 4, &latency_);
    }
    // Deactivates first if still active, then cleans up, the order LV2 requires.
    ~Instance()
    {
        if (!handle_)
            return;
        if (active_)
            descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    explicit operator bool() const { return handle_ != nullptr; }

    void activate()
    {
        descriptor_->activate(handle_);
        // active_ tells the destructor whether a deactivate is still due.
        active_ = true;
    }
    void deactivate()
    {
        descriptor_->deactivate(handle_);
        active_ = false;
    }
    // Returns the element whose address was connected to the port, so a write here is what the
    // next run reads. controls_ is never resized, so the connected addresses stay valid.
    float& control(uint32_t port) { return controls_[port]; }
    // Audio ports to the block's buffers, or all to null.
    void connect(Block* block)
    {
        for (uint32_t c = 0; c < smoke::stereo; ++c) {
            // Input c goes to port controlPorts + c and output c to controlPorts + 2 + c. A null
            // block connects every audio port to null.
            descriptor_->connect_port(handle_, controlPorts + c, block ? block->inPointers[c] : nullptr);
            descriptor_->connect_port(handle_, controlPorts + 2 + c, block ? block->outPointers[c] : nullptr);
        }
    }
    void run(uint32_t frames) { descriptor_->run(handle_, frames); }
    void run(Block& block, int32_t frames)
    {
        // Reconnects before every run, so a run always finds the audio ports on this block, even
        // after connect(nullptr).
        connect(&block);
        run(static_cast<uint32_t>(frames));
    }
    Heard play(int32_t blockFrames = smoke::maxBlock, double seconds = recall::seconds)
    {
        return hostorder::play(blockFrames, seconds, [this](Block& block, int32_t frames, int) { run(block, frames); });
    }

private:
    const LV2_Descriptor* descriptor_;
    lv2test::HostFeatures host_;
    std::vector<float> controls_;
    float latency_ = -1.0f;
    LV2_Handle handle_ = nullptr;
    bool active_ = false;
};
using LV2Instance = Instance;

class LV2HostOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library) << ZARN_LV2_LIBRARY;
        // The tests drive the descriptor at index 1, with two audio inputs and two outputs.
        stereo = library.find<DescriptorExport>("lv2_descriptor")(1);
        ASSERT_NE(stereo, nullptr);
    }
    smoke::Library library{ZARN_LV2_LIBRARY};
    const LV2_Descriptor* stereo = nullptr;
};

} // namespace

TEST_F(LV2HostOrder, RunsOfNoFramesTakeControlValuesAndLeaveTheAudioAlone)
{
    // The reference gets its control changes right before the block that takes them; the instance
    // under test takes them in runs of no frames, with its audio ports connected and not.
    const auto changeAt = [](int index, Instance& instance) {
        // Selectivity goes to 1.0 before block 30 and the threshold to 0.2 before block 60, on
        // whichever instance is passed.
        if (index == 30)
            instance.control(selectivityPort) = 1.0f;
        if (index == 60)
            instance.control(thresholdPort) = 0.2f;
    };
    Instance reference(stereo), tested(stereo);
    ASSERT_TRUE(reference && tested);
    reference.activate();
    tested.activate();
    const Heard expected = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        changeAt(index, reference);
        reference.run(block, frames);
    });
    const Heard heard = hostorder::play(smoke::maxBlock, recall::seconds, [&](Block& block, int32_t frames, int index) {
        // Four runs of no frames surround the change: the first two with the audio ports on null,
        // the third with the block's buffers connected. Only the last run processes frames, and it
        // must match the reference exactly.
        tested.connect(nullptr);
        tested.run(0);
        changeAt(index, tested);
        tested.run(0);
        tested.connect(&block);
        tested.run(0);
        tested.run(static_cast<uint32_t>(frames));
    });
    EXPECT_EQ(recall::difference(heard, expected), "");
}

// Sounds exactly as a fresh instance activated once, after what the host did before its activation.
void expectFreshAfter(const LV2_Descriptor* stereo, std::initializer_list<std::pair<const char*, std::function<void(Instance&)>>> cases)
{
    // One instance activated at once gives the expected output. Each case then gets its own
    // instance, runs its steps on it, activates it, and must play the same samples.
    Instance fresh(stereo);
    ASSERT_TRUE(fresh);
    fresh.activate();
    const Heard expected = fresh.play();
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name);
        Instance instance(stereo);
        ASSERT_TRUE(instance);
        before(instance);
        instance.activate();
        EXPECT_EQ(recall::difference(instance.play(), expected), "");
    }
}

TEST_F(LV2HostOrder, ActivationsWithoutAudioBeforeSoundAsAFreshlyActivatedInstance)
{
    expectFreshAfter(stereo, {
        {"a run of no frames before the first activation", [](Instance& i) { i.run(0); }},
        {"activated and deactivated twice",
         [](Instance& i) {
             // Each activation is followed directly by its deactivation, with no run between them.
             for (int n = 0; n < 2; ++n) {
                 i.activate();
                 i.deactivate();
             }
         }},
    });
}

TEST_F(LV2HostOrder, RunsWithoutAnyActivationSoundAsAnActivatedInstance)
{
    Instance activated(stereo), never(stereo);
    ASSERT_TRUE(activated && never);
    activated.activate();
    // The never-activated instance is only run, never activated, and it must match the activated
    // one from its first sample.
    EXPECT_EQ(recall::difference(never.play(), activated.play()), "") << "the first run activates";
}

TEST_F(LV2HostOrder, ActivationsAfterAudioSoundTheSameWhateverCameBefore)
{
    if (!hostorder::resetClearsAnalysisHistory)
        GTEST_SKIP() << hostorder::analysisHistoryFix;
    // Each case plays priorSeconds of noise, scaled by a gain, before the compared activation:
    // either runs without activation, or runs inside an activate/deactivate pair.
    const std::pair<const char*, std::function<void(Instance&, float)>> cases[] = {
        {"runs before the first activation",
         [](Instance& i, float gain) {
             hostorder::play(smoke::maxBlock, hostorder::priorSeconds,
                             hostorder::atGain(gain, [&](Block& block, int32_t frames, int) { i.run(block, frames); }));
         }},
        {"activated, run, deactivated",
         [](Instance& i, float gain) {
             i.activate();
             hostorder::play(smoke::maxBlock, hostorder::priorSeconds,
                             hostorder::atGain(gain, [&](Block& block, int32_t frames, int) { i.run(block, frames); }));
             i.deactivate();
         }},
    };
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name);
        Heard heard[2];
        // Two instances per case, one fed the noise at full level and one at a quarter of it.
        // After activation their outputs must be identical, so nothing of the earlier audio
        // remains.
        for (size_t k = 0; k < 2; ++k) {
            Instance instance(stereo);
            ASSERT_TRUE(instance);
            before(instance, hostorder::priorGains[k]);
            instance.activate();
            heard[k] = instance.play();
        }
        EXPECT_EQ(recall::difference(heard[1], heard[0]), "") << "nothing of the audio before comes out again";
    }
}

// LV2 fixes the rate at instantiation: deactivation and activation keep it.
TEST_F(LV2HostOrder, DeactivatedAndActivatedAgainSoundsAsAFreshInstance)
{
    struct Restartable final : freshreset::Instance {
        Restartable(const LV2_Descriptor* stereo, double rate) : instance(stereo, smoke::maxBlock, rate) {}
        // The rate argument is ignored, and only freshreset::sameRate is run below, so the rate
        // given is always the instantiation rate.
        void restart(double) override
        {
            instance.deactivate();
            instance.activate();
        }
        void process(Block& block, int32_t frames) override { instance.run(block, frames); }
        LV2Instance instance;
    };
    freshreset::expectResetSoundsFresh(freshreset::sameRate, [this](double rate) {
        auto made = std::make_unique<Restartable>(stereo, rate);
        // A failed instantiate yields a null pointer, which the ASSERT_TRUE in
        // expectResetSoundsFresh catches.
        if (!made->instance)
            return std::unique_ptr<freshreset::Instance>();
        // Listen off: switched on, it restarts the fade-in by itself with the first run.
        made->instance.control(listenPort) = 0.0f;
        // Activated before it is handed over, because expectResetSoundsFresh plays it straight
        // away and restart deactivates without checking.
        made->instance.activate();
        return std::unique_ptr<freshreset::Instance>(std::move(made));
    });
}

TEST_F(LV2HostOrder, RunsLongerThanTheAnnouncedMaximumAreProcessedWhole)
{
    // Both instances announce a maximum of 64 frames. One plays in 64-frame blocks, the other in
    // 4096-frame blocks, and the outputs must be equal sample for sample.
    Instance announced(stereo, 64), overrun(stereo, 64);
    ASSERT_TRUE(announced && overrun);
    announced.activate();
    overrun.activate();
    const Heard expected = announced.play(64);
    EXPECT_EQ(recall::difference(overrun.play(4096), expected), "");
}

TEST_F(LV2HostOrder, ValuesThatAreNotFiniteGiveFiniteOutputAndTheSoundRecovers)
{
    Instance clean(stereo), spoiled(stereo), overloaded(stereo);
    ASSERT_TRUE(clean && spoiled && overloaded);
    for (Instance* instance : {&clean, &spoiled, &overloaded})
        instance->activate();
    const Heard expected = clean.play(smoke::maxBlock, 2.0);
    const Heard heard = hostorder::play(smoke::maxBlock, 2.0, [&](Block& block, int32_t frames, int index) {
        // Blocks 10 to 13 get non-finite input and a non-finite threshold: NaN on odd blocks,
        // infinity on even ones.
        if (index >= 10 && index < 14) {
            hostorder::spoil(block, frames);
            spoiled.control(thresholdPort) = index % 2 ? NAN : INFINITY; // ignored: the value stays
        }
        spoiled.run(block, frames);
        // After every run the threshold goes back to 0.5, its starting value, so only the damaged
        // blocks' runs see the bad values.
        spoiled.control(thresholdPort) = 0.5f;
    });
    EXPECT_EQ(hostorder::firstNonFinite(heard), "");
    // From 1.0 s on, the left channel's level must be within 0.5 dB of the clean instance's.
    EXPECT_NEAR(recall::rmsDb(heard.left, 1.0, 2.0), recall::rmsDb(expected.left, 1.0, 2.0), 0.5)
        << "the sound is back within a second";
    const Heard loud = hostorder::play(smoke::maxBlock, 2.0, [&](Block& block, int32_t frames, int index) {
        if (index >= 10 && index < 14)
            hostorder::overload(block, frames);
        overloaded.run(block, frames);
    });
    EXPECT_EQ(hostorder::firstNonFinite(loud), "") << "the largest finite input";
}

TEST_F(LV2HostOrder, OnceActivatedTheseOrdersNeverAllocate)
{
    Instance instance(stereo, 64);
    ASSERT_TRUE(instance);
    instance.activate();
    Block block(4096);
    // One 64-frame run comes before the trap. Everything after it must allocate nothing: runs of
    // no frames, runs with the ports on null, 40 runs of 4096 frames after each of two control
    // changes, and a spoiled block.
    instance.run(block, 64);
    testkit::AllocationTrap trap;
    instance.run(0);
    instance.connect(nullptr);
    instance.run(0);
    // Each control is set to 1.0 and followed by 40 runs of 4096 frames, far above the 64
    // announced at instantiation.
    for (uint32_t port : {selectivityPort, 127u}) { // the analysis built anew: its storage is in place
        instance.control(port) = 1.0f;
        for (int n = 0; n < 40; ++n)
            instance.run(block, 4096);
    }
    hostorder::spoil(block, 4096);
    instance.run(block, 4096);
    EXPECT_EQ(trap.allocations(), 0u);
}

#endif // ZARN_LV2_LIBRARY
