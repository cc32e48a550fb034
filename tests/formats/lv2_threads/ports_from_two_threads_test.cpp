// The control ports read from two threads: the host's audio thread runs the plug-in, setting a port
// before each run (automation), while its UI thread sets other ports (a preset) and turns the UI's
// idle loop, which takes changed ports as a run does. Only one of them reads the ports at a time,
// and once both have stopped, every parameter holds what its port holds.
#include "formats/lv2/lv2_client.h"
#include "formats/lv2/lv2_descriptors.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/lv2_test_host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace norix;

namespace {

void noWrite(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

// The host writes its ports while the plug-in's other thread may read them.
void setPort(float& port, float value)
{
    std::atomic_ref<float>(port).store(value, std::memory_order_relaxed);
}

} // namespace

TEST(LV2PortsFromTwoThreads, OneReaderAtATimeAndTheParametersEndAtThePorts)
{
    LV2DescriptorTable table{lv2test::makeTestClient};
    const LV2_Descriptor* plugin = table.plugin(0);
    const LV2UI_Descriptor* ui = table.ui(0);
    lv2test::HostFeatures host;
    LV2_Handle instance = plugin->instantiate(plugin, 48000, "", host.list());
    ASSERT_NE(instance, nullptr);
    auto& adapter = *static_cast<LV2Client*>(instance);
    const auto count = size_t(adapter.client().parameterCount());
    ASSERT_GE(count, 7u);
    std::vector<float> ports(count);
    for (size_t i = 0; i < count; ++i) {
        ports[i] = float(adapter.client().parameter(int32_t(i)).currentNormalized());
        plugin->connect_port(instance, uint32_t(i), &ports[i]);
    }
    plugin->activate(instance);

    LV2_Feature access{LV2_INSTANCE_ACCESS_URI, instance};
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(0x1234))};
    const LV2_Feature* features[] = {&access, &parent, host.list()[0], nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = ui->instantiate(ui, "", "", noWrite, nullptr, &widget, features);
    ASSERT_NE(handle, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    if (!idle) // Windows: the UI's own timer drives the window, and hosts send port events there
        GTEST_SKIP() << "this build's LV2 UI offers no idle interface";

    constexpr int turns = 3000;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i) {
            setPort(ports[6], float(i % 100) / 100.0f);
            plugin->run(instance, 16);
        }
    });
    for (int turn = 0; turn < turns; ++turn) {
        for (size_t i = 2; i < 6; ++i)
            setPort(ports[i], float((turn + int(i)) % 50) / 49.0f);
        idle->idle(handle);
    }
    stop = true;
    audio.join();

    idle->idle(handle);
    plugin->run(instance, 16);
    for (size_t i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ(float(adapter.client().parameter(int32_t(i)).currentNormalized()),
                        std::clamp(ports[i], 0.0f, 1.0f))
            << "parameter " << i;
    ui->cleanup(handle);
    plugin->cleanup(instance);
}
