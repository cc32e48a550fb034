// The LV2 bundle as a lilv-based host drives it: the host reads the plug-in's defaults and its
// factory presets from the bundle, writes control values into the ports and activates; a preset
// the user picks after that is restored into the ports between runs. Either way the instance must
// sound exactly as one that held those values when it was activated.
#include "tests/deliverables/recall_host.h"
#include "tests/formats/lv2_test_host.h"

#include <gtest/gtest.h>

#ifdef ZARN_LV2_RECALL_BUNDLE

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr uint32_t controlPorts = 132;
constexpr uint32_t selectivityPort = 3;
constexpr uint32_t vintagePort = 127, rateMinPort = 128, rateMaxPort = 129;

using Controls = std::vector<float>;

// The bundle as lilv sees it: the stereo plug-in, its defaults and its presets by label.
class Bundle {
public:
    Bundle() : world_(lilv_world_new())
    {
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, ZARN_LV2_RECALL_BUNDLE "/");
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
        LILV_FOREACH (plugins, i, lilv_world_get_all_plugins(world_)) {
            const LilvPlugin* candidate = lilv_plugins_get(lilv_world_get_all_plugins(world_), i);
            if (std::string(lilv_node_as_uri(lilv_plugin_get_uri(candidate))).ends_with("#stereo"))
                plugin_ = candidate;
        }
    }
    ~Bundle() { lilv_world_free(world_); }
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const LilvPlugin* plugin() const { return plugin_; }
    LilvWorld* world() const { return world_; }

    Controls defaults() const
    {
        std::vector<float> values(lilv_plugin_get_num_ports(plugin_), NAN);
        lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, values.data());
        values.resize(controlPorts);
        return values;
    }

    // The preset with this label, as lilv loads it; null when the bundle has none.
    LilvState* loadPreset(const char* label, LV2_URID_Map* map) const
    {
        LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
        LilvNode* labelProperty = lilv_new_uri(world_, LILV_NS_RDFS "label");
        LilvNodes* presets = lilv_plugin_get_related(plugin_, presetClass);
        LilvState* found = nullptr;
        LILV_FOREACH (nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            lilv_world_load_resource(world_, preset);
            LilvNode* name = lilv_world_get(world_, preset, labelProperty, nullptr);
            if (!found && name && std::string(lilv_node_as_string(name)) == label)
                found = lilv_state_new_from_world(world_, map, preset);
            lilv_node_free(name);
        }
        lilv_nodes_free(presets);
        lilv_node_free(labelProperty);
        lilv_node_free(presetClass);
        return found;
    }

private:
    LilvWorld* world_;
    const LilvPlugin* plugin_ = nullptr;
};

// One stereo instance with the host's control values, audio and latency ports connected. The
// instances of one host share its URID map (a preset's value types are mapped once).
class Instance {
public:
    Instance(const Bundle& bundle, lv2test::HostFeatures& host, Controls controls)
        : host_(host), controls_(std::move(controls))
    {
        instance_ = lilv_plugin_instantiate(bundle.plugin(), recall::rate, host_.list());
        if (!instance_)
            return;
        for (uint32_t i = 0; i < controlPorts; ++i)
            lilv_instance_connect_port(instance_, i, &controls_[i]);
        lilv_instance_connect_port(instance_, controlPorts + 4, &latency_);
    }
    ~Instance()
    {
        if (!instance_)
            return;
        if (active_)
            lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    explicit operator bool() const { return instance_ != nullptr; }

    void activate()
    {
        if (active_)
            lilv_instance_deactivate(instance_);
        lilv_instance_activate(instance_);
        active_ = true;
    }
    void write(const Controls& values) { std::copy(values.begin(), values.end(), controls_.begin()); }
    // What jalv and its kind do with a preset: every port value it holds, whatever its literal
    // type, goes into the control port; the next run takes it.
    void restore(const LilvState* state)
    {
        lilv_state_restore(state, nullptr, &Instance::setPortValue, this, 0, nullptr);
    }
    void run(smoke::StereoBuffers& buffers, int32_t frames)
    {
        for (uint32_t c = 0; c < smoke::stereo; ++c) {
            lilv_instance_connect_port(instance_, controlPorts + c, buffers.inPointers[c]);
            lilv_instance_connect_port(instance_, controlPorts + 2 + c, buffers.outPointers[c]);
        }
        lilv_instance_run(instance_, static_cast<uint32_t>(frames));
    }
    // A run of no frames: the plug-in takes the control values and processes nothing.
    void runEmpty()
    {
        smoke::StereoBuffers buffers;
        run(buffers, 0);
    }
    recall::Heard play()
    {
        return recall::playNoise([this](smoke::StereoBuffers& buffers, int32_t frames) { run(buffers, frames); });
    }

private:
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& instance = *static_cast<Instance*>(self);
        if (symbol[0] != 'p')
            return;
        const auto index = static_cast<uint32_t>(std::strtoul(symbol + 1, nullptr, 10));
        if (index >= controlPorts)
            return;
        lv2test::UridMap& urids = instance.host_.urids;
        float number = NAN;
        if (type == urids.id(LV2_ATOM__Float) && size == sizeof(float))
            number = *static_cast<const float*>(value);
        else if (type == urids.id(LV2_ATOM__Double) && size == sizeof(double))
            number = static_cast<float>(*static_cast<const double*>(value));
        else if ((type == urids.id(LV2_ATOM__Int) || type == urids.id(LV2_ATOM__Bool)) && size == sizeof(int32_t))
            number = static_cast<float>(*static_cast<const int32_t*>(value));
        else if (type == urids.id(LV2_ATOM__Long) && size == sizeof(int64_t))
            number = static_cast<float>(*static_cast<const int64_t*>(value));
        else
            ADD_FAILURE() << symbol << ": a value of type " << type << " and " << size << " bytes";
        instance.controls_[index] = number;
    }

    lv2test::HostFeatures& host_;
    Controls controls_;
    float latency_ = -1.0f;
    LilvInstance* instance_ = nullptr;
    bool active_ = false;
};

} // namespace

TEST(LV2Recall, ValuesWrittenAroundActivationSoundAsIfHeldAtActivation)
{
    Bundle bundle;
    ASSERT_NE(bundle.plugin(), nullptr) << ZARN_LV2_RECALL_BUNDLE;
    const Controls defaults = bundle.defaults();
    lv2test::HostFeatures host(smoke::maxBlock);
    ASSERT_EQ(defaults[selectivityPort], 0.6f) << "Selectivity 3 of 0..5";

    struct Case {
        const char* name;
        std::function<void(Controls&)> change;
    };
    const Case cases[] = {
        {"Selectivity 5", [](Controls& c) { c[selectivityPort] = 1.0f; }},
        {"Vintage, 1 to 2.5 kHz",
         [](Controls& c) {
             c[vintagePort] = 1.0f;
             c[rateMinPort] = 1.0f;
             c[rateMaxPort] = 0.0f;
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Controls values = defaults;
        test.change(values);

        // Held at activation beyond doubt: taken in a run, then a fresh activation.
        Instance held(bundle, host, defaults);
        ASSERT_TRUE(held);
        held.activate();
        held.write(values);
        held.runEmpty();
        held.activate();
        const recall::Heard expected = held.play();

        Instance before(bundle, host, values); // written, then activate: how every host starts
        before.activate();
        EXPECT_EQ(recall::difference(before.play(), expected), "") << "ports written before activate";

        Instance after(bundle, host, defaults); // activate, then the values arrive before the first run
        after.activate();
        after.write(values);
        EXPECT_EQ(recall::difference(after.play(), expected), "") << "ports written after activate";
    }
}

TEST(LV2Recall, AFactoryPresetRestoredAfterActivationSoundsAsIfHeldAtActivation)
{
    Bundle bundle;
    ASSERT_NE(bundle.plugin(), nullptr) << ZARN_LV2_RECALL_BUNDLE;
    const Controls defaults = bundle.defaults();
    lv2test::HostFeatures host(smoke::maxBlock);

    Instance held(bundle, host, defaults);
    ASSERT_TRUE(held);
    LilvState* preset = bundle.loadPreset(recall::presetName, host.urids.feature());
    ASSERT_NE(preset, nullptr) << recall::presetName;
    held.activate();
    held.restore(preset);
    held.runEmpty();
    held.activate();
    const recall::Heard expected = held.play();

    Instance restoredFirst(bundle, host, defaults); // the preset restored, then activate
    restoredFirst.restore(preset);
    restoredFirst.activate();
    EXPECT_EQ(recall::difference(restoredFirst.play(), expected), "") << "restored before activate";

    Instance restoredAfter(bundle, host, defaults);
    restoredAfter.activate();
    restoredAfter.restore(preset);
    EXPECT_EQ(recall::difference(restoredAfter.play(), expected), "") << "restored after activate";

    Instance plain(bundle, host, defaults);
    plain.activate();
    EXPECT_NE(recall::difference(plain.play(), expected), "") << "the preset changes the sound";
    lilv_state_free(preset);
}

#endif // ZARN_LV2_RECALL_BUNDLE
