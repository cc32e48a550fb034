// The latency each built library reports as soon as a rate is set, against the delay it really
// applies at that rate: an impulse played through, the output's peak found. A host that compensates
// the reported latency lines the output up only when the two agree, and some read it at once (a
// VST2 host may read initialDelay right after effSetSampleRate and never again). Each format is
// driven as its hosts set a rate: a fresh instance, and where the format allows it, an instance
// already running that gets a new rate without being switched off.
#include "tests/deliverables/smoke_host.h"
#include "tests/deliverables/vst3_module.h"
#include "tests/formats/aax_library_fixture.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/testkit/steady_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The processed range (8 kHz to 768 kHz), common and odd rates in it, and pass-through rates below
// and above it; above 2.4 MHz the delay stops growing at 129600 frames.
constexpr double rates[] = {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0, 47952.047, 4000.0, 2822400.0};
constexpr int32_t block = 512;
// Where the impulse goes: past the gain ramp's start, off any block boundary.
constexpr int64_t impulseAt = 20037;
// The output is the dry path, the input delayed by exactly what the engine applies: Wet Gain
// silent, Dry Gain up (normalised values). The wet path is aligned with it, but its response to
// an impulse is spread over a few frames (at 8 kHz its largest sample comes one frame early).
constexpr int32_t wetGain = 1, dryGain = 2;
constexpr float wetSilent = 0.0f, dryHeard = 0.8f;
// The rate a running instance had before the new one.
constexpr double firstRate = 44100.0;

// Stereo host blocks of `block` frames, silence but for one impulse in each channel at impulseAt;
// returns the frame of the left output's largest magnitude, counted from the impulse (-1: silence). process(in,
// out, frames) renders one block. Plays past twice the reported latency, so that a delay that
// differs from it still shows.
template <typename Process>
int64_t measuredDelay(int32_t reported, Process&& process)
{
    std::vector<std::vector<float>> in(smoke::stereo, std::vector<float>(block)), out = in;
    float* inPointers[] = {in[0].data(), in[1].data()};
    float* outPointers[] = {out[0].data(), out[1].data()};
    const int64_t total = impulseAt + 2 * int64_t{std::max(reported, 0)} + 4096;
    int64_t peakAt = -1;
    float peak = 0.0f;
    for (int64_t at = 0; at < total; at += block) {
        for (auto& channel : in)
            std::fill(channel.begin(), channel.end(), 0.0f);
        if (impulseAt >= at && impulseAt < at + block)
            in[0][static_cast<size_t>(impulseAt - at)] = in[1][static_cast<size_t>(impulseAt - at)] = 0.5f;
        process(inPointers, outPointers, block);
        for (int32_t i = 0; i < block; ++i)
            if (std::fabs(out[0][static_cast<size_t>(i)]) > peak) {
                peak = std::fabs(out[0][static_cast<size_t>(i)]);
                peakAt = at + i;
            }
    }
    return peakAt < 0 ? -1 : peakAt - impulseAt;
}

// A few blocks of noise at the first rate, so that the rate changes while audio runs.
template <typename Process>
void playAWhile(Process&& process)
{
    std::vector<std::vector<float>> in(smoke::stereo, std::vector<float>(block)), out = in;
    float* inPointers[] = {in[0].data(), in[1].data()};
    float* outPointers[] = {out[0].data(), out[1].data()};
    testkit::SteadyNoise noise(3);
    for (int i = 0; i < 8; ++i) {
        noise.fill(in[0].data(), block);
        in[1] = in[0];
        process(inPointers, outPointers, block);
    }
}

} // namespace

#ifdef ZARN_VST2_LIBRARY

namespace {

using vst2test::EffectHandle;
using vst2test::TestHost;
using VST2Entry = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);

int32_t readLatency(const EffectHandle& effect)
{
    return effect->initialDelay;
}

void hearDryPath(const EffectHandle& effect)
{
    effect->setParameter(effect.get(), wetGain, wetSilent);
    effect->setParameter(effect.get(), dryGain, dryHeard);
}

// A block, then the editor's idle turn, as hosts call it while they play: a latency change owed
// to the host is told there, so a tell too many shows in the host's count.
auto vst2Process(EffectHandle& effect)
{
    return [&effect](float** in, float** out, int32_t frames) {
        effect->processReplacing(effect.get(), in, out, frames);
        effect.call(vst2::effEditIdle);
    };
}

} // namespace

TEST(VST2LatencyAtRates, ReportedFromTheRateOnIsTheDelayApplied)
{
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    const auto entry = library.find<VST2Entry>("VSTPluginMain");
    TestHost host;
    for (double rate : rates) {
        EffectHandle effect(entry(TestHost::callback));
        ASSERT_NE(effect.get(), nullptr);
        hearDryPath(effect);
        effect.call(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        effect.call(vst2::effEditIdle);
        const int32_t reported = readLatency(effect); // as Audacity reads it: before processing is on
        effect.call(vst2::effSetBlockSize, 0, block);
        effect.call(vst2::effMainsChanged, 0, 1);
        effect.call(vst2::effEditIdle);
        EXPECT_EQ(measuredDelay(reported, vst2Process(effect)), reported) << rate << " Hz";
    }
    EXPECT_EQ(host.callsOf(vst2::audioMasterIOChanged).size(), 0u)
        << "a rate set while processing is off changes nothing the host has read since it switched on";

    // A rate no audio can have is refused and leaves the latency as it was.
    EffectHandle effect(entry(TestHost::callback));
    ASSERT_NE(effect.get(), nullptr);
    effect.start(48000.0f, block);
    for (float bad : {0.0f, -48000.0f, NAN, INFINITY}) {
        effect.call(vst2::effSetSampleRate, 0, 0, nullptr, bad);
        effect.call(vst2::effEditIdle);
        EXPECT_EQ(readLatency(effect), 2592) << bad;
    }
    EXPECT_EQ(host.callsOf(vst2::audioMasterIOChanged).size(), 0u);
}

TEST(VST2LatencyAtRates, ARateChangedWhileRunningIsToldAtTheNextIdle)
{
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    const auto entry = library.find<VST2Entry>("VSTPluginMain");
    TestHost host;
    for (double rate : rates) {
        EffectHandle effect(entry(TestHost::callback));
        ASSERT_NE(effect.get(), nullptr);
        hearDryPath(effect);
        effect.start(static_cast<float>(firstRate), block);
        playAWhile(vst2Process(effect));
        const size_t toldBefore = host.callsOf(vst2::audioMasterIOChanged).size();
        effect.call(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        const int32_t reported = readLatency(effect);
        EXPECT_EQ(host.callsOf(vst2::audioMasterIOChanged).size(), toldBefore)
            << rate << " Hz: never from inside the host's own call";
        effect.call(vst2::effEditIdle);
        effect.call(vst2::effEditIdle);
        const size_t told = rate == firstRate ? 0u : 1u;
        EXPECT_EQ(host.callsOf(vst2::audioMasterIOChanged).size(), toldBefore + told)
            << rate << " Hz: told once, at the host's idle moment, when the latency changed";
        EXPECT_EQ(measuredDelay(reported, vst2Process(effect)), reported) << rate << " Hz";
        EXPECT_EQ(host.callsOf(vst2::audioMasterIOChanged).size(), toldBefore + told)
            << rate << " Hz: once per change, however many idle turns follow";

        // A rate changed while running, then processing switched off and on before an idle turn:
        // the host reads the latency as it switches on, so nothing is left to tell.
        const size_t toldBeforeRestart = host.callsOf(vst2::audioMasterIOChanged).size();
        effect.call(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate == firstRate ? 48000.0 : firstRate));
        effect.call(vst2::effMainsChanged, 0, 0);
        effect.call(vst2::effMainsChanged, 0, 1);
        effect.call(vst2::effEditIdle);
        EXPECT_EQ(host.callsOf(vst2::audioMasterIOChanged).size(), toldBeforeRestart)
            << rate << " Hz: read by the host at switch-on, not told again";
    }
}

#endif // ZARN_VST2_LIBRARY

#ifdef ZARN_VST3_LIBRARY

namespace {

using vst3test::AudioBlock;
using vst3test::Plugin;

int32_t readLatency(Plugin& plugin)
{
    return static_cast<int32_t>(plugin.processor->vtbl->getLatencySamples(plugin.processor));
}

auto vst3Process(Plugin& plugin)
{
    return [&plugin](float** in, float** out, int32_t frames) {
        AudioBlock audio(2, 2, 0);
        audio.inBus.channelBuffers32 = in;
        audio.outBus.channelBuffers32 = out;
        audio.data.numSamples = frames;
        ASSERT_EQ(plugin.process(audio), vst3::kResultOk);
    };
}

} // namespace

TEST(VST3LatencyAtRates, ReportedFromSetupProcessingOnIsTheDelayApplied)
{
    smoke::VST3Module module(ZARN_VST3_LIBRARY);
    ASSERT_NE(module.factory(), nullptr) << module.failure();
    for (double rate : rates) {
        Plugin plugin = Plugin::fromFactory(module.factory());
        ASSERT_TRUE(plugin);
        plugin.component->vtbl->initialize(plugin.component, nullptr);
        // Parameter ids 1 and 2: the client's own indexes.
        plugin.set(wetGain, wetSilent);
        plugin.set(dryGain, dryHeard);
        plugin.setup(rate, block);
        const int32_t reported = readLatency(plugin);
        plugin.component->vtbl->setActive(plugin.component, 1);
        plugin.processor->vtbl->setProcessing(plugin.processor, 1);
        EXPECT_EQ(measuredDelay(reported, vst3Process(plugin)), reported) << rate << " Hz";

        // A host that sets up a new rate without switching the instance off first.
        plugin.setup(rate == firstRate ? 48000.0 : firstRate, block);
        playAWhile(vst3Process(plugin));
        plugin.setup(rate, block);
        EXPECT_EQ(readLatency(plugin), reported) << rate << " Hz";
        EXPECT_EQ(measuredDelay(reported, vst3Process(plugin)), reported) << rate << " Hz, set up while active";
        plugin.processor->vtbl->setProcessing(plugin.processor, 0);
        plugin.component->vtbl->setActive(plugin.component, 0);
        plugin.component->vtbl->terminate(plugin.component);
    }
}

#endif // ZARN_VST3_LIBRARY

#ifdef ZARN_LV2_LIBRARY

namespace {

using LV2DescriptorExport = const LV2_Descriptor* (*)(uint32_t);
constexpr uint32_t lv2ControlPorts = 132;

} // namespace

TEST(LV2LatencyAtRates, ThePortHoldsTheDelayAppliedFromActivationOn)
{
    // The rate is the instance's own: a new rate is a new instance. Hosts that read the port before
    // the first run (or after a run of no frames) find the instance's latency there.
    smoke::Library library(ZARN_LV2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_LV2_LIBRARY;
    for (uint32_t plugin : {0u, 1u}) {
        const LV2_Descriptor* descriptor = library.find<LV2DescriptorExport>("lv2_descriptor")(plugin);
        ASSERT_NE(descriptor, nullptr);
        const uint32_t channels = plugin + 1;
        for (double rate : rates) {
            lv2test::HostFeatures features(block);
            LV2_Handle handle = descriptor->instantiate(descriptor, rate, "", features.list());
            ASSERT_NE(handle, nullptr) << rate;
            float latency = -1.0f, wet = wetSilent, dry = dryHeard;
            descriptor->connect_port(handle, wetGain, &wet);
            descriptor->connect_port(handle, dryGain, &dry);
            descriptor->connect_port(handle, lv2ControlPorts + 2 * channels, &latency);
            descriptor->activate(handle);
            const auto reported = static_cast<int32_t>(latency);
            EXPECT_EQ(static_cast<float>(reported), latency) << rate << " Hz";
            descriptor->run(handle, 0);
            EXPECT_EQ(latency, static_cast<float>(reported)) << rate << " Hz, after a run of no frames";
            const int64_t delay = measuredDelay(reported, [&](float** in, float** out, int32_t frames) {
                for (uint32_t c = 0; c < channels; ++c) {
                    descriptor->connect_port(handle, lv2ControlPorts + c, in[c]);
                    descriptor->connect_port(handle, lv2ControlPorts + channels + c, out[c]);
                }
                descriptor->run(handle, static_cast<uint32_t>(frames));
            });
            EXPECT_EQ(delay, reported) << rate << " Hz, " << channels << " channel(s)";
            EXPECT_EQ(latency, static_cast<float>(reported)) << rate << " Hz";
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }
}

#endif // ZARN_LV2_LIBRARY

#ifdef ZARN_AAX_LIBRARY

namespace {

using namespace aaxtest;

class AAXLatencyAtRates : public AAXLibrary {};

int32_t lastReport(const FakeHost& host)
{
    return host.latencyReports.empty() ? -1 : host.latencyReports.back();
}

auto aaxProcess(FakeInstance& instance)
{
    return [&instance](float** in, float** out, int32_t frames) { instance.render(in, out, frames); };
}

} // namespace

TEST_F(AAXLatencyAtRates, ReportedWhenTheRateIsLearntIsTheDelayApplied)
{
    for (double rate : rates) {
        host.sampleRate = static_cast<float>(rate);
        FakeInstance instance(host, createParameters, process);
        ASSERT_NE(instance.parameters(), nullptr) << rate;
        ASSERT_EQ(instance.setValue("1", wetSilent), 0);
        ASSERT_EQ(instance.setValue("2", dryHeard), 0);
        const int32_t reported = lastReport(host);
        EXPECT_EQ(measuredDelay(reported, aaxProcess(instance)), reported) << rate << " Hz";

        // The host restarts the instance's processing at a new session rate.
        host.sampleRate = static_cast<float>(rate == firstRate ? 48000.0 : firstRate);
        ASSERT_EQ(instance.resetFieldData(), 0);
        playAWhile(aaxProcess(instance));
        host.sampleRate = static_cast<float>(rate);
        ASSERT_EQ(instance.resetFieldData(), 0);
        EXPECT_EQ(lastReport(host), reported) << rate << " Hz, restarted";
        EXPECT_EQ(measuredDelay(reported, aaxProcess(instance)), reported) << rate << " Hz, restarted";
    }
}

#endif // ZARN_AAX_LIBRARY
