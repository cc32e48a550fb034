// The VST 3 library as hosts recall a session or a preset: the component's state (setState) or a
// choice of the preset selector can arrive after the host activated the component. The instance
// must sound exactly as one that held that state or preset when it was activated.
#include "tests/deliverables/recall_host.h"
#include "tests/deliverables/vst3_module.h"
#include "tests/formats/vst3_test_host.h"

#include <gtest/gtest.h>

#ifdef ZARN_VST3_LIBRARY

#include <functional>

namespace {

using namespace vst3test;

constexpr ParamID selectivity = 3;
constexpr ParamID presetSelector = 999;

// The selector's normalised value for the preset of this name, as a host finds it through the
// controller (the selector is host parameter 1); -1 when there is none.
double presetValue(Plugin& plugin, const std::string& name)
{
    ParameterInfo info{};
    if (plugin.controller->vtbl->getParameterInfo(plugin.controller, 1, &info) != kResultOk || info.id != presetSelector)
        return -1.0;
    for (int32_t i = 0; i <= info.stepCount; ++i) {
        const double value = plugin.controller->vtbl->plainParamToNormalized(plugin.controller, presetSelector, i);
        String128 text{};
        plugin.controller->vtbl->getParamStringByValue(plugin.controller, presetSelector, value, text);
        if (narrow(text) == name)
            return value;
    }
    return -1.0;
}

recall::Heard play(Plugin& plugin)
{
    return recall::playNoise([&](smoke::StereoBuffers& buffers, int32_t frames) {
        AudioBlock block(2, 2, 0);
        block.inBus.channelBuffers32 = buffers.inPointers.data();
        block.outBus.channelBuffers32 = buffers.outPointers.data();
        block.data.numSamples = frames;
        ASSERT_EQ(plugin.process(block), kResultOk);
    });
}

void stop(Plugin& plugin)
{
    plugin.processor->vtbl->setProcessing(plugin.processor, 0);
    plugin.component->vtbl->setActive(plugin.component, 0);
    plugin.component->vtbl->terminate(plugin.component);
}

} // namespace

TEST(VST3Recall, StatesAndPresetsAfterActivationSoundAsIfHeldAtActivation)
{
    smoke::VST3Module module(ZARN_VST3_LIBRARY);
    IPluginFactory3* factory = module.factory();
    ASSERT_NE(factory, nullptr) << module.failure();
    HostApplication application; // outlives every instance that holds it

    // What a host saved: a state with Selectivity 5 and one with the factory preset selected.
    std::vector<uint8_t> selectivityState, presetState;
    double preset = -1.0;
    {
        Plugin source = Plugin::fromFactory(factory);
        ASSERT_TRUE(source);
        source.component->vtbl->initialize(source.component, application.context());
        preset = presetValue(source, recall::presetName);
        ASSERT_GE(preset, 0.0) << recall::presetName;
        source.set(selectivity, 1.0);
        selectivityState = source.state();
        source.set(presetSelector, preset);
        presetState = source.state();
        source.component->vtbl->terminate(source.component);
    }

    struct Case {
        const char* name;
        std::function<void(Plugin&)> recall;
    };
    auto restore = [](const std::vector<uint8_t>& bytes) {
        return [bytes](Plugin& p) {
            MemoryStream stream(bytes);
            ASSERT_EQ(p.restore(stream), kResultOk);
        };
    };
    const Case cases[] = {
        {"state with Selectivity 5", restore(selectivityState)},
        {"state with the factory preset", restore(presetState)},
        {"the preset selector", [&](Plugin& p) { ASSERT_EQ(p.set(presetSelector, preset), kResultOk); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Plugin held = Plugin::fromFactory(factory), after = Plugin::fromFactory(factory);
        ASSERT_TRUE(held && after);
        held.component->vtbl->initialize(held.component, application.context());
        ASSERT_EQ(held.setup(recall::rate, smoke::maxBlock), kResultOk);
        test.recall(held);
        held.component->vtbl->setActive(held.component, 1);
        held.processor->vtbl->setProcessing(held.processor, 1);
        const recall::Heard expected = play(held);

        after.start(recall::rate, smoke::maxBlock, application.context());
        test.recall(after);
        EXPECT_EQ(recall::difference(play(after), expected), "") << "recalled after setActive";
        stop(held);
        stop(after);
    }
}

#endif // ZARN_VST3_LIBRARY
