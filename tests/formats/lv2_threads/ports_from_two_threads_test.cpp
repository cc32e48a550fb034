// The control ports read from two threads: the host's audio thread writes ports and runs the plug-in
// while its UI thread turns the UI's idle loop, which takes changed ports as a run does when the host
// seems stopped.
#include "formats/lv2/lv2_client.h"
#include "formats/lv2/lv2_descriptors.h"
#include "tests/formats/lv2_test_client.h"
#include "tests/formats/lv2_test_host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// An activated instance with every control port connected and its editor open.
class LV2PortsFromTwoThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        instance = plugin->instantiate(plugin, 48000, "", host.list());
        ASSERT_NE(instance, nullptr);
        const auto count = size_t(client().parameterCount());
        ASSERT_GE(count, 7u);
        ports.resize(count);
        for (size_t i = 0; i < count; ++i) {
            ports[i] = float(client().parameter(int32_t(i)).currentNormalized());
            plugin->connect_port(instance, uint32_t(i), &ports[i]);
        }
        plugin->activate(instance);

        access = {LV2_INSTANCE_ACCESS_URI, instance};
        const LV2_Feature* features[] = {&access, &parent, host.list()[0], nullptr};
        LV2UI_Widget widget = nullptr;
        handle = ui->instantiate(ui, "", "", noWrite, nullptr, &widget, features);
        ASSERT_NE(handle, nullptr);
        idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
        if (!idle) // Windows: the UI's own timer drives the window, and hosts send port events there
            GTEST_SKIP() << "this build's LV2 UI offers no idle interface";
    }
    void TearDown() override
    {
        if (handle)
            ui->cleanup(handle);
        if (instance)
            plugin->cleanup(instance);
    }
    lv2test::Lv2TestClient& client() { return static_cast<lv2test::Lv2TestClient&>(static_cast<LV2Client*>(instance)->client()); }
    // The UI thread's loop: idle turns until the host says stop.
    void idleUntil(const std::atomic<bool>& stop)
    {
        for (int turn = 1; !stop.load(); ++turn) {
            idle->idle(handle);
            if (turn % 1024 == 0)
                client().editorLog.clear(); // the editor double logs every turn
        }
    }

    LV2DescriptorTable table{lv2test::makeTestClient};
    const LV2_Descriptor* plugin = table.plugin(0);
    const LV2UI_Descriptor* ui = table.ui(0);
    lv2test::HostFeatures host;
    LV2_Handle instance = nullptr;
    std::vector<float> ports;
    LV2_Feature access{};
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(uintptr_t(0x1234))};
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

} // namespace

// The host sets a port before each run (automation) while its UI thread sets other ports (a preset)
// and turns the idle loop: once both have stopped, every parameter holds what its port holds.
TEST_F(LV2PortsFromTwoThreads, TheParametersEndAtThePorts)
{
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
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_FLOAT_EQ(float(client().parameter(int32_t(i)).currentNormalized()), std::clamp(ports[i], 0.0f, 1.0f))
            << "parameter " << i;
}

// Every run renders with the value the host wrote into the port before it, whatever the idle turns do
// meanwhile: the value the client holds when the run's block is rendered is checked in every run.
// Now and then the host pauses with another value in the port: briefly, and twice for long enough
// to be taken for stopped, when the idle turns show that value, before the host runs again.
TEST_F(LV2PortsFromTwoThreads, EveryRunRendersTheValueTheHostWroteBeforeIt)
{
    constexpr int runs = 20000;
    constexpr float valueWhileStopped = 0.9995f; // no run's own value
    float written = 0;                           // these three only on the audio thread
    int staleRuns = 0, stopsFollowed = 0;
    client().onRender = [&](testclient::TestClient& rendering, int32_t) {
        rendering.renders.clear();
        if (float(rendering.parameter(6).currentNormalized()) != written)
            ++staleRuns;
    };
    auto pause = [&](std::chrono::microseconds length) {
        setPort(ports[6], valueWhileStopped);
        std::this_thread::sleep_for(length);
    };
    const auto stop = std::chrono::duration_cast<std::chrono::microseconds>(LV2Client::hostStoppedAfter) * 3 / 2;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int run = 0; run < runs; ++run) {
            if (run == runs / 3 || run == runs * 2 / 3) {
                pause(stop);
                stopsFollowed += float(client().parameter(6).currentNormalized()) == valueWhileStopped;
            } else if (run % 128 == 0) {
                pause(std::chrono::microseconds(300));
            }
            written = float(run % 997 + 1) / 1000.0f; // never the value of the run before
            setPort(ports[6], written);
            plugin->run(instance, 16);
        }
        done = true;
    });
    idleUntil(done);
    audio.join();
    EXPECT_EQ(staleRuns, 0) << "of " << runs << " runs rendered an earlier value";
    EXPECT_EQ(stopsFollowed, 2) << "the editor shows what the host set while stopped";
}
