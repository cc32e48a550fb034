// Many instances of each library at once, as a session with the plug-in on eight tracks: eight
// instances with different rates and settings are created, activated and processed each on its own
// thread, all at the same time, then destroyed in another order; then eight more, each created,
// processed and destroyed on its thread while the others come and go. Each must give exactly what
// the same instance gives processed alone: nothing is shared between instances but what is
// read-only (instances at one rate start together, so a table built per rate on first use is
// built by several threads at once, and one freed with its last user races with a new one).
#include "tests/deliverables/host_order.h"
#include "tests/formats/aax_library_fixture.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/formats/vst2_test_host.h"
#include "tests/deliverables/vst3_module.h"
#include "tests/formats/vst3_test_host.h"
#include "tests/testkit/thread_barrier.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>

namespace {

using hostorder::Block;
using hostorder::Heard;

struct Setting {
    double rate;
    float selectivity; // normalised, as every format's host sets it
    float threshold;
};
constexpr size_t instances = 8;
constexpr std::array<Setting, instances> settings{{{44100, 0.0f, 0.2f},
                                                   {48000, 0.2f, 0.3f},
                                                   {44100, 1.0f, 0.4f},
                                                   {96000, 0.4f, 0.25f},
                                                   {48000, 0.6f, 0.35f},
                                                   {88200, 0.8f, 0.45f},
                                                   {44100, 0.4f, 0.5f},
                                                   {48000, 1.0f, 0.15f}}};
constexpr std::array<size_t, instances> destructionOrder{5, 2, 7, 0, 3, 6, 1, 4};
constexpr double seconds = 0.4;
constexpr int32_t selectivityIndex = 3, thresholdIndex = 5;

// One instance as its host holds it: created, set and activated by the constructor of each
// format's kind, switched off and destroyed by its destructor.
class Voice {
public:
    virtual ~Voice() = default;
    virtual bool valid() const = 0;
    virtual void process(Block& block, int32_t frames) = 0;
};
using MakeVoice = std::function<std::unique_ptr<Voice>(const Setting&)>;

Heard play(Voice& voice, const Setting& setting)
{
    return hostorder::play(
        smoke::maxBlock, seconds, [&](Block& block, int32_t frames, int) { voice.process(block, frames); }, setting.rate);
}

// Together first, while the library is fresh: whatever it builds on first use, several threads
// build at once.
void expectInstancesIndependent(const MakeVoice& make)
{
    std::array<Heard, instances> together, comingAndGoing, alone;
    {
        std::array<std::unique_ptr<Voice>, instances> voices;
        testkit::ThreadBarrier start(instances), created(instances);
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < instances; ++i) {
            threads.emplace_back([&, i] {
                start.arriveAndWait();
                voices[i] = make(settings[i]);
                created.arriveAndWait(); // every instance exists before any plays
                if (voices[i] && voices[i]->valid())
                    together[i] = play(*voices[i], settings[i]);
            });
        }
        threads.clear(); // joins
        for (size_t i : destructionOrder)
            voices[i].reset();
    }
    {
        testkit::ThreadBarrier start(instances);
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < instances; ++i) {
            threads.emplace_back([&, i] {
                start.arriveAndWait();
                const std::unique_ptr<Voice> voice = make(settings[destructionOrder[i]]);
                if (voice && voice->valid())
                    comingAndGoing[destructionOrder[i]] = play(*voice, settings[destructionOrder[i]]);
            });
        }
    }

    for (size_t i = 0; i < instances; ++i) {
        const std::unique_ptr<Voice> voice = make(settings[i]);
        ASSERT_TRUE(voice && voice->valid()) << i;
        alone[i] = play(*voice, settings[i]);
        ASSERT_EQ(hostorder::firstNonFinite(alone[i]), "") << i;
        for (size_t j = 0; j < i; ++j) {
            if (settings[j].rate == settings[i].rate) {
                ASSERT_NE(alone[j].left, alone[i].left) << j << " and " << i << ": a leak would not show";
            }
        }
        EXPECT_EQ(recall::difference(together[i], alone[i]), "") << "instance " << i << " at " << settings[i].rate;
        EXPECT_EQ(recall::difference(comingAndGoing[i], alone[i]), "")
            << "instance " << i << " at " << settings[i].rate << ", while others came and went";
    }
}

} // namespace

#ifdef ZARN_LV2_LIBRARY

namespace {

class LV2Voice final : public Voice {
public:
    static constexpr uint32_t controlPorts = 132;
    LV2Voice(const LV2_Descriptor* descriptor, const Setting& setting)
        : descriptor_(descriptor), host_(smoke::maxBlock), controls_(controlPorts, 0.25f)
    {
        controls_[selectivityIndex] = setting.selectivity;
        controls_[thresholdIndex] = setting.threshold;
        handle_ = descriptor_->instantiate(descriptor_, setting.rate, "", host_.list());
        if (!handle_)
            return;
        for (uint32_t i = 0; i < controlPorts; ++i)
            descriptor_->connect_port(handle_, i, &controls_[i]);
        descriptor_->connect_port(handle_, controlPorts + 4, &latency_);
        descriptor_->activate(handle_);
    }
    ~LV2Voice() override
    {
        if (!handle_)
            return;
        descriptor_->deactivate(handle_);
        descriptor_->cleanup(handle_);
    }
    bool valid() const override { return handle_ != nullptr; }
    void process(Block& block, int32_t frames) override
    {
        for (uint32_t c = 0; c < smoke::stereo; ++c) {
            descriptor_->connect_port(handle_, controlPorts + c, block.inPointers[c]);
            descriptor_->connect_port(handle_, controlPorts + 2 + c, block.outPointers[c]);
        }
        descriptor_->run(handle_, static_cast<uint32_t>(frames));
    }

private:
    const LV2_Descriptor* descriptor_;
    lv2test::HostFeatures host_;
    std::vector<float> controls_;
    float latency_ = 0.0f;
    LV2_Handle handle_ = nullptr;
};

} // namespace

TEST(ManyInstances, LV2)
{
    smoke::Library library(ZARN_LV2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_LV2_LIBRARY;
    using DescriptorExport = const LV2_Descriptor* (*)(uint32_t);
    const LV2_Descriptor* stereo = library.find<DescriptorExport>("lv2_descriptor")(1);
    ASSERT_NE(stereo, nullptr);
    expectInstancesIndependent([&](const Setting& s) { return std::make_unique<LV2Voice>(stereo, s); });
}

#endif // ZARN_LV2_LIBRARY

#ifdef ZARN_VST2_LIBRARY

namespace {

using Vst2Entry = vst2::AEffect* (VST2_CALL*)(vst2::HostCallback);

class VST2Voice final : public Voice {
public:
    VST2Voice(Vst2Entry entry, const Setting& setting) : effect_(entry(vst2test::TestHost::callback))
    {
        if (!effect_.get())
            return;
        effect_->setParameter(effect_.get(), selectivityIndex, setting.selectivity);
        effect_->setParameter(effect_.get(), thresholdIndex, setting.threshold);
        effect_.start(static_cast<float>(setting.rate), smoke::maxBlock);
    }
    ~VST2Voice() override
    {
        if (effect_.get())
            effect_.call(vst2::effMainsChanged, 0, 0);
    }
    bool valid() const override { return effect_.get() != nullptr; }
    void process(Block& block, int32_t frames) override
    {
        effect_->processReplacing(effect_.get(), block.inPointers.data(), block.outPointers.data(), frames);
    }

private:
    vst2test::EffectHandle effect_;
};

} // namespace

TEST(ManyInstances, VST2)
{
    smoke::Library library(ZARN_VST2_LIBRARY);
    ASSERT_TRUE(library) << ZARN_VST2_LIBRARY;
    const auto entry = library.find<Vst2Entry>("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    vst2test::TestHost host;
    expectInstancesIndependent([&](const Setting& s) { return std::make_unique<VST2Voice>(entry, s); });
}

#endif // ZARN_VST2_LIBRARY

#ifdef ZARN_VST3_LIBRARY

namespace {

using namespace vst3test;

class VST3Voice final : public Voice {
public:
    VST3Voice(IPluginFactory3* factory, const Setting& setting) : plugin_(Plugin::fromFactory(factory))
    {
        if (!plugin_)
            return;
        plugin_.component->vtbl->initialize(plugin_.component, application_.context());
        plugin_.set(selectivityIndex, setting.selectivity);
        plugin_.set(thresholdIndex, setting.threshold);
        plugin_.setup(setting.rate, smoke::maxBlock);
        plugin_.component->vtbl->setActive(plugin_.component, 1);
        plugin_.processor->vtbl->setProcessing(plugin_.processor, 1);
    }
    ~VST3Voice() override
    {
        if (!plugin_)
            return;
        plugin_.processor->vtbl->setProcessing(plugin_.processor, 0);
        plugin_.component->vtbl->setActive(plugin_.component, 0);
        plugin_.component->vtbl->terminate(plugin_.component);
    }
    bool valid() const override { return static_cast<bool>(plugin_); }
    void process(Block& block, int32_t frames) override
    {
        AudioBlock audio(2, 2, 0);
        audio.inBus.channelBuffers32 = block.inPointers.data();
        audio.outBus.channelBuffers32 = block.outPointers.data();
        audio.data.numSamples = frames;
        if (plugin_.process(audio) != kResultOk)
            ADD_FAILURE() << "process refused";
    }

private:
    HostApplication application_; // outlives the instance that holds it
    Plugin plugin_;
};

} // namespace

TEST(ManyInstances, VST3)
{
    smoke::VST3Module module(ZARN_VST3_LIBRARY);
    IPluginFactory3* factory = module.factory();
    ASSERT_NE(factory, nullptr) << module.failure();
    expectInstancesIndependent([&](const Setting& s) { return std::make_unique<VST3Voice>(factory, s); });
}

#endif // ZARN_VST3_LIBRARY

#ifdef ZARN_AAX_LIBRARY

namespace {

using namespace aaxtest;

// Each instance in a session of its own rate: its own fake host (controller, transport).
class AAXVoice final : public Voice {
public:
    AAXVoice(acf::CreateCallback create, acf::ProcessProcedure process, const Setting& setting)
        : host_(makeHost(setting.rate)), instance_(*host_, create, process)
    {
        instance_.setValue("3", setting.selectivity);
        instance_.setValue("5", setting.threshold);
    }
    bool valid() const override { return instance_.parameters() != nullptr; }
    void process(Block& block, int32_t frames) override
    {
        instance_.render(block.inPointers.data(), block.outPointers.data(), frames);
    }

private:
    static std::unique_ptr<FakeHost> makeHost(double rate)
    {
        auto host = std::make_unique<FakeHost>();
        host->sampleRate = static_cast<float>(rate);
        return host;
    }
    std::unique_ptr<FakeHost> host_;
    FakeInstance instance_;
};

class ManyAAXInstances : public AAXLibrary {};

} // namespace

TEST_F(ManyAAXInstances, AAX)
{
    expectInstancesIndependent([&](const Setting& s) { return std::make_unique<AAXVoice>(createParameters, process, s); });
}

#endif // ZARN_AAX_LIBRARY
