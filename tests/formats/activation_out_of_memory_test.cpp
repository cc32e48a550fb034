// The built LV2 and VST2 libraries when memory runs out while they activate: each allocation of an
// activation is refused in turn. The instance stays silent until a later activation succeeds, and
// from then on plays exactly what an instance that never ran short plays.
#include "platform/module.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t blockFrames = 256;
constexpr size_t playedBlocks = 100; // 0.53 s at 48 kHz: past the latency and the wet fade-in

// Plays the same stereo sine through `run` block by block; the two outputs one after the other.
std::vector<float> play(const std::function<void(const float* const*, float* const*)>& run, size_t blocks)
{
    std::vector<float> left(blockFrames), right(blockFrames), outLeft(blockFrames), outRight(blockFrames);
    std::vector<float> played;
    for (size_t b = 0; b < blocks; ++b) {
        const auto start = static_cast<int64_t>(b * blockFrames);
        testkit::fillSine(left.data(), blockFrames, start, 0, 0.03, 0.5f);
        testkit::fillSine(right.data(), blockFrames, start, 1, 0.03, 0.5f);
        std::fill(outLeft.begin(), outLeft.end(), NAN);
        std::fill(outRight.begin(), outRight.end(), NAN);
        const std::array<const float*, 2> in{left.data(), right.data()};
        const std::array<float*, 2> out{outLeft.data(), outRight.data()};
        run(in.data(), out.data());
        played.insert(played.end(), outLeft.begin(), outLeft.end());
        played.insert(played.end(), outRight.begin(), outRight.end());
    }
    return played;
}

bool allZero(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; });
}

double energy(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += double{s} * s;
    return sum;
}

// Refuses allocation `k` (counted from 0) of `activate`; false once activate makes fewer allocations.
bool activateRefusing(size_t k, const std::function<void()>& activate)
{
    testkit::SingleAllocationFailure refusing(k);
    activate();
    return refusing.happened();
}

} // namespace

#ifdef ZARN_LV2_LIBRARY

namespace {

using DescriptorExport = const LV2_Descriptor* (*)(uint32_t);

// One plug-in of the built library (mono or stereo), every control port at the value of a fresh
// instance. The audio ports follow the 132 control ports: inputs, outputs, then the latency.
class LV2Instance {
public:
    LV2Instance(const LV2_Descriptor* descriptor, uint32_t channels, const LV2_Feature* const* features,
                const std::vector<float>& controls)
        : descriptor_(descriptor), channels_(channels), controls_(controls)
    {
        handle_ = descriptor_->instantiate(descriptor_, 48000.0, "", features);
        if (!handle_)
            return;
        for (uint32_t i = 0; i < controls_.size(); ++i)
            descriptor_->connect_port(handle_, i, &controls_[i]);
        descriptor_->connect_port(handle_, 132 + 2 * channels_, &latency_);
    }
    ~LV2Instance()
    {
        if (handle_)
            descriptor_->cleanup(handle_);
    }
    LV2Instance(const LV2Instance&) = delete;
    LV2Instance& operator=(const LV2Instance&) = delete;

    bool valid() const { return handle_ != nullptr; }
    void activate() { descriptor_->activate(handle_); }
    void deactivate() { descriptor_->deactivate(handle_); }
    std::vector<float> play(size_t blocks)
    {
        return ::play(
            [this](const float* const* in, float* const* out) {
                for (uint32_t c = 0; c < channels_; ++c) {
                    descriptor_->connect_port(handle_, 132 + c, const_cast<float*>(in[c]));
                    descriptor_->connect_port(handle_, 132 + channels_ + c, out[c]);
                }
                for (uint32_t c = channels_; c < 2; ++c)
                    std::fill_n(out[c], blockFrames, 0.0f);
                descriptor_->run(handle_, blockFrames);
            },
            blocks);
    }

private:
    const LV2_Descriptor* descriptor_;
    uint32_t channels_;
    LV2_Handle handle_ = nullptr;
    std::vector<float> controls_;
    float latency_ = 0.0f;
};

// What a fresh instance holds on its control ports: the lv2:default of each, in port order.
std::vector<float> defaultControls(void* library)
{
    using ManifestExport = int32_t (*)(char*, int32_t, const char*, int32_t);
    auto manifest = reinterpret_cast<ManifestExport>(norix::platform::findSymbol(library, "GenerateManifestFromClient"));
    std::string text(static_cast<size_t>(manifest(nullptr, 0, "Zarn.so", 7)), '\0');
    manifest(text.data(), static_cast<int32_t>(text.size()), "Zarn.so", 7);
    std::vector<float> values;
    const std::string key = "lv2:default ";
    for (size_t at = text.find(key); at != std::string::npos && values.size() < 132; at = text.find(key, at + 1))
        values.push_back(std::strtof(text.c_str() + at + key.size(), nullptr));
    return values;
}

} // namespace

TEST(LV2ActivationOutOfMemory, EachRefusedAllocationLeavesSilenceAndTheNextActivationPlaysInFull)
{
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "this build cannot make malloc fail";
    void* library = norix::platform::openLibrary(ZARN_LV2_LIBRARY);
    ASSERT_NE(library, nullptr) << ZARN_LV2_LIBRARY;
    auto descriptor = reinterpret_cast<DescriptorExport>(norix::platform::findSymbol(library, "lv2_descriptor"));
    ASSERT_NE(descriptor, nullptr);
    const std::vector<float> controls = defaultControls(library);
    ASSERT_EQ(controls.size(), 132u);
    lv2test::HostFeatures host(blockFrames);

    for (uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels == 1 ? "mono" : "stereo");
        const LV2_Descriptor* plugin = descriptor(channels - 1);
        std::vector<float> expected;
        {
            LV2Instance fresh(plugin, channels, host.list(), controls);
            ASSERT_TRUE(fresh.valid());
            fresh.activate();
            expected = fresh.play(playedBlocks);
        }
        ASSERT_GT(energy(expected), 1.0);

        size_t refused = 0;
        for (;; ++refused) {
            LV2Instance instance(plugin, channels, host.list(), controls);
            ASSERT_TRUE(instance.valid());
            if (!activateRefusing(refused, [&] { instance.activate(); }))
                break;
            ASSERT_TRUE(allZero(instance.play(4))) << "allocation " << refused;
            instance.deactivate();
            instance.activate();
            ASSERT_EQ(instance.play(playedBlocks), expected) << "after refusing allocation " << refused;
        }
        EXPECT_GT(refused, 10u) << "an activation allocates the whole engine";
    }
    norix::platform::closeLibrary(library);
}

#endif // ZARN_LV2_LIBRARY

#ifdef ZARN_VST2_LIBRARY

namespace {

using vst2test::EffectHandle;
using vst2test::TestHost;
using EntryPoint = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);

std::vector<float> playVst2(EffectHandle& effect, size_t blocks)
{
    return play(
        [&](const float* const* in, float* const* out) {
            effect->processReplacing(effect.get(), const_cast<float**>(in), const_cast<float**>(out), blockFrames);
        },
        blocks);
}

// The path of a host that moves to another rate and back: 48 kHz, then 192 kHz (which outgrows every
// buffer), where `atNewRate` switches processing on and plays, then 48 kHz again.
std::vector<float> visitAnotherRate(EffectHandle& effect, const std::function<void()>& atNewRate)
{
    effect.start(48000.0f, blockFrames);
    playVst2(effect, 4);
    effect.call(vst2::effMainsChanged, 0, 0);
    effect.call(vst2::effSetSampleRate, 0, 0, nullptr, 192000.0f);
    atNewRate();
    effect.call(vst2::effMainsChanged, 0, 0);
    effect.start(48000.0f, blockFrames);
    return playVst2(effect, playedBlocks);
}

double rmsOfLastQuarter(const std::vector<float>& samples)
{
    const std::vector<float> tail(samples.end() - static_cast<ptrdiff_t>(samples.size() / 4), samples.end());
    return std::sqrt(energy(tail) / static_cast<double>(tail.size()));
}

} // namespace

// The rate change is what runs short: the analysis the instance held for the first rate must not be
// taken for that of the rate it returns to (it was dropped for the new one).
TEST(VST2ActivationOutOfMemory, ARefusedAllocationAtANewRateLeavesSilenceAndTheOldRatePlaysInFull)
{
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "this build cannot make malloc fail";
    void* library = norix::platform::openLibrary(ZARN_VST2_LIBRARY);
    ASSERT_NE(library, nullptr) << ZARN_VST2_LIBRARY;
    auto entry = reinterpret_cast<EntryPoint>(norix::platform::findSymbol(library, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    TestHost host;

    std::vector<float> expected;
    {
        EffectHandle fresh(entry(TestHost::callback));
        ASSERT_NE(fresh.get(), nullptr);
        expected = visitAnotherRate(fresh, [&] {
            fresh.call(vst2::effMainsChanged, 0, 1);
            playVst2(fresh, 4);
        });
    }
    const double expectedRms = rmsOfLastQuarter(expected);
    ASSERT_GT(expectedRms, 0.01);

    size_t refused = 0;
    for (;; ++refused) {
        bool reached = false;
        EffectHandle effect(entry(TestHost::callback));
        ASSERT_NE(effect.get(), nullptr);
        std::vector<float> atNewRate;
        const std::vector<float> played = visitAnotherRate(effect, [&] {
            reached = activateRefusing(refused, [&] { effect.call(vst2::effMainsChanged, 0, 1); });
            atNewRate = playVst2(effect, 4);
        });
        if (!reached)
            break;
        EXPECT_TRUE(allZero(atNewRate)) << "allocation " << refused;
        ASSERT_TRUE(std::all_of(played.begin(), played.end(), [](float s) { return std::isfinite(s); }));
        // An instance whose failed set-up never reached the engine keeps its analysis history for
        // the same rate, so the start differs; once the windows have passed it plays the same.
        EXPECT_NEAR(rmsOfLastQuarter(played), expectedRms, 0.01 * expectedRms) << "after refusing allocation " << refused;
    }
    EXPECT_GE(refused, 2u) << "a new rate reallocates the analysis of each channel";
    norix::platform::closeLibrary(library);
}

#endif // ZARN_VST2_LIBRARY
