// The LV2 adapter with the plug-in's own client: the manifest it publishes and the ports of both
// configurations, and its editor in a host that holds a control port.
#include "engine/zarn_client.h"
#include "formats/lv2/lv2_client.h"
#include "formats/lv2/lv2_descriptors.h"
#include "tests/formats/editor_window_host.h"
#include "tests/formats/lv2_test_host.h"
#include "tests/testkit/allocation_trap.h"
#include "tests/testkit/test_signal.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

using namespace norix;

namespace {

// Passed by name to each LV2DescriptorTable as its factory, so the table can make a fresh
// ZarnClient for every instance; the manifest tests also call it directly for one client.
std::unique_ptr<Client> makeZarnClient()
{
    return makeClient<zarn::ZarnClient>();
}

// One code path, two modes: ZARN_REGENERATE_GOLDEN=1 rewrites the checked-in file.
void checkGolden(const std::string& name, const std::string& actual)
{
    const std::string path = std::string(ZARN_FORMATS_TEST_DIR) + "/golden/" + name;
    // Regeneration happens only when the variable's first character is '1'. Any other value, or no
    // variable, compares against the file.
    if (const char* regenerate = std::getenv("ZARN_REGENERATE_GOLDEN"); regenerate && *regenerate == '1') {
        // Writes the rendered text as the new golden file. The test is then skipped rather than
        // passed, so a regenerating run never reports a comparison it did not make.
        std::ofstream(path, std::ios::binary) << actual;
        GTEST_SKIP() << "regenerated " << path;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing " << path << " (regenerate with ZARN_REGENERATE_GOLDEN=1)";
    // Reads the whole file byte for byte; the binary mode keeps line endings as stored.
    const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (actual == expected)
        return;
    // Walks to the first differing byte. If one text is a prefix of the other, `at` stops at the
    // shorter length.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Backs up to the start of the expected line holding that byte, so both excerpts start at the
    // same offset. A difference on the first line gives 0.
    const size_t lineStart = expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
    FAIL() << name << " differs from line " << std::count(expected.begin(), expected.begin() + at, '\n') + 1
           << ":\n  expected: " << expected.substr(lineStart, 80) << "\n  actual:   " << actual.substr(lineStart, 80);
}

} // namespace

TEST(LV2Zarn, ManifestMatchesTheGoldenFile)
{
    // Renders the manifest for a library named Zarn.so with an X11 UI class; the whole text must
    // match the checked-in file.
    const std::string manifest = writeTurtleManifest(*makeZarnClient(), "Zarn.so", Lv2UiClass::X11);
    checkGolden("zarn_manifest.ttl", manifest);
}

TEST(LV2Zarn, DescriptorUrisNameTheManifestSubjects)
{
    const LV2DescriptorTable table(makeZarnClient);
    // The two plug-ins and the UI share one URI prefix. Dropping the four characters of "mono"
    // from plugin 0's URI yields it.
    const std::string prefix = std::string(table.plugin(0)->URI).substr(0, std::string(table.plugin(0)->URI).size() - 4);
    EXPECT_EQ(std::string(table.plugin(0)->URI), prefix + "mono");
    EXPECT_EQ(std::string(table.plugin(1)->URI), prefix + "stereo");
    EXPECT_EQ(std::string(table.ui(0)->URI), prefix + "ui");
    // Pins the prefix's final nine characters, so a changed identifier surfaces here as well as in
    // the golden file.
    EXPECT_EQ(prefix.substr(prefix.size() - 9), "40733531#");
    // The table has just the mono and stereo plug-ins; index 2 is past its end.
    EXPECT_EQ(table.plugin(2), nullptr);
    const std::string manifest = writeTurtleManifest(*makeZarnClient(), "Zarn.so");
    // The manifest's vendor prefix is exactly the descriptor prefix, so `vendor:mono` and the
    // others name the same URIs a host gets from the descriptors.
    EXPECT_NE(manifest.find("@prefix vendor: <" + prefix + ">.\n"), std::string::npos);
}

TEST(LV2Zarn, PortsOfMonoAndStereo)
{
    struct Case {
        uint32_t descriptor;
        uint32_t channels;
        uint32_t latencyPort;
        uint32_t eventPort;
    };
    // Port layout: controls 0–131, then the inputs, the outputs, latency and events. Mono has in
    // 132, out 133, latency 134, events 135. Stereo has in 132–133, out 134–135, latency 136,
    // events 137.
    for (const Case& c : {Case{0, 1, 134, 135}, Case{1, 2, 136, 137}}) {
        const LV2DescriptorTable table(makeZarnClient);
        // The host announces 256-frame blocks; the second run below exceeds that.
        lv2test::HostFeatures host(256);
        const LV2_Descriptor* plugin = table.plugin(c.descriptor);
        LV2_Handle handle = plugin->instantiate(plugin, 48000, "", host.list());
        ASSERT_NE(handle, nullptr);
        auto* adapter = static_cast<LV2Client*>(handle);
        // One control port per parameter, so the audio ports start at 132.
        ASSERT_EQ(adapter->client().parameterCount(), 132);

        std::vector<float> controls(132);
        for (int32_t i = 0; i < 132; ++i) {
            // Each control port starts at the parameter's current value, so connecting the ports
            // leaves the settings as the client made them.
            controls[static_cast<size_t>(i)] = static_cast<float>(adapter->client().parameter(i).currentNormalized());
            plugin->connect_port(handle, static_cast<uint32_t>(i), &controls[static_cast<size_t>(i)]);
        }
        std::vector<std::vector<float>> in(c.channels), out(c.channels);
        for (uint32_t j = 0; j < c.channels; ++j) {
            in[j].resize(1024);
            testkit::fillSine(in[j].data(), in[j].size(), 7 * j, 0, 0.05, 0.5f);
            // NAN fill: any frame a run leaves unwritten fails the isfinite check below.
            out[j].assign(1024, NAN);
            plugin->connect_port(handle, 132 + j, in[j].data());
            plugin->connect_port(handle, 132 + c.channels + j, out[j].data());
        }
        // Starts at -1 so a run that never writes the latency port fails the expectation.
        float latency = -1;
        lv2test::SequenceBuilder events(host.urids.id(LV2_ATOM__Sequence));
        plugin->connect_port(handle, c.latencyPort, &latency);
        plugin->connect_port(handle, c.eventPort, events.sequence());
        plugin->activate(handle); // the reset: every allocation and table is made here
        {
            // Every allocation inside this scope is caught, so all three block lengths, including
            // one above the announced 256, must run from what activate prepared.
            testkit::AllocationTrap trap;
            plugin->run(handle, 256); // the first block after activation
            plugin->run(handle, 1024); // longer than the host announced
            plugin->run(handle, 1);
        }
        // The latency the adapter reports at 48 kHz, identical for both configurations.
        EXPECT_EQ(latency, 2592.0f);
        for (uint32_t j = 0; j < c.channels; ++j) {
            // The 1024-frame run wrote every frame; the later 1-frame run rewrote only frame 0.
            for (size_t n = 0; n < 1024; ++n)
                ASSERT_TRUE(std::isfinite(out[j][n])) << "channel " << j << " frame " << n;
        }
        plugin->deactivate(handle);
        plugin->cleanup(handle);
    }
}

namespace {

// What one instance of a configuration plays, past its latency, with an output band raised; the
// runs after activation allocate nothing.
std::vector<float> renderBandBoost(uint32_t configuration, const LV2_Feature* const* features)
{
    const LV2DescriptorTable table(makeZarnClient);
    const LV2_Descriptor* plugin = table.plugin(configuration);
    LV2_Handle handle = plugin->instantiate(plugin, 48000, "", features);
    // A refused instantiation gives an empty result, which fails the caller's size check.
    if (!handle)
        return {};
    auto* adapter = static_cast<LV2Client*>(handle);
    std::vector<float> controls(132);
    for (int32_t i = 0; i < 132; ++i) {
        controls[static_cast<size_t>(i)] = static_cast<float>(adapter->client().parameter(i).currentNormalized());
        plugin->connect_port(handle, static_cast<uint32_t>(i), &controls[static_cast<size_t>(i)]);
    }
    controls[84] = 1.0f;  // "Out EQ Band Enable 3"
    controls[86] = 0.85f; // "Out Band 3 Gain"
    // Relies on descriptor 0 being mono and 1 stereo.
    const uint32_t channels = configuration + 1;
    constexpr size_t frames = 1024;
    std::vector<std::vector<float>> in(channels, std::vector<float>(frames)), out(channels, std::vector<float>(frames));
    for (uint32_t j = 0; j < channels; ++j) {
        plugin->connect_port(handle, 132 + j, in[j].data());
        plugin->connect_port(handle, 132 + channels + j, out[j].data());
    }
    plugin->activate(handle);
    std::vector<float> heard;
    // Reserved up front so the inserts inside the trap below never allocate.
    heard.reserve(6 * frames * channels);
    {
        testkit::AllocationTrap trap;
        // Six 1024-frame blocks. The position argument advances the sine across blocks, so the
        // input is continuous. `heard` holds the blocks in order, and within each block the
        // channels in order.
        for (int64_t position = 0; position < 6 * int64_t(frames); position += frames) {
            for (uint32_t j = 0; j < channels; ++j)
                testkit::fillSine(in[j].data(), frames, position, j, 0.05, 0.5f);
            plugin->run(handle, frames);
            for (uint32_t j = 0; j < channels; ++j)
                heard.insert(heard.end(), out[j].begin(), out[j].end());
        }
    }
    plugin->deactivate(handle);
    plugin->cleanup(handle);
    return heard;
}

} // namespace

TEST(LV2Zarn, AHostThatGivesNoFeaturesHearsWhatAHostWithAMapHears)
{
    for (uint32_t configuration : {0u, 1u}) {
        lv2test::HostFeatures host(256);
        const LV2_Feature* const noFeatures[] = {nullptr};
        const std::vector<float> withMap = renderBandBoost(configuration, host.list());
        // 6 × 1024 × channels: 6144 samples for mono, 12288 for stereo.
        ASSERT_EQ(withMap.size(), 6 * 1024u * (configuration + 1));
        EXPECT_GT(*std::max_element(withMap.begin(), withMap.end()), 0.01f) << "heard past the latency";
        // Each variant must match exactly: a list with only its terminator, a null list, and the
        // host's features without the URID map.
        EXPECT_EQ(renderBandBoost(configuration, noFeatures), withMap) << "configuration " << configuration;
        EXPECT_EQ(renderBandBoost(configuration, nullptr), withMap) << "configuration " << configuration;
        EXPECT_EQ(renderBandBoost(configuration, host.withoutMap()), withMap) << "configuration " << configuration;
    }
}

TEST(LV2Zarn, SampleRatesTheAnalysisCannotServePassTheInputThroughDelayedByTheLatency)
{
    const LV2DescriptorTable table(makeZarnClient);
    lv2test::HostFeatures host(512);
    const LV2_Descriptor* stereo = table.plugin(1);
    // Rates below, at or above the range in the test's name. The last two are non-integer.
    for (double rate : {1000.0, 1234.5678, 7999.0, 768001.0, 1234567.8}) {
        LV2_Handle handle = stereo->instantiate(stereo, rate, "", host.list());
        ASSERT_NE(handle, nullptr) << rate;
        auto* adapter = static_cast<LV2Client*>(handle);
        std::vector<float> controls(132);
        for (int32_t i = 0; i < 132; ++i) {
            controls[static_cast<size_t>(i)] = static_cast<float>(adapter->client().parameter(i).currentNormalized());
            stereo->connect_port(handle, static_cast<uint32_t>(i), &controls[static_cast<size_t>(i)]);
        }
        constexpr size_t frames = 512;
        std::vector<float> in[2], out[2];
        for (uint32_t j = 0; j < 2; ++j) {
            in[j].resize(frames);
            out[j].assign(frames, NAN);
            stereo->connect_port(handle, 132 + j, in[j].data());
            // Stereo outputs follow the two inputs at 134 and 135; latency and events are 136 and
            // 137.
            stereo->connect_port(handle, 134 + j, out[j].data());
        }
        float latency = -1;
        lv2test::SequenceBuilder events(host.urids.id(LV2_ATOM__Sequence));
        stereo->connect_port(handle, 136, &latency);
        stereo->connect_port(handle, 137, events.sequence());
        stereo->activate(handle);
        std::vector<float> heard[2], played[2];
        for (int64_t position = 0; position < 4 * int64_t(frames); position += frames) {
            for (uint32_t j = 0; j < 2; ++j) {
                testkit::fillSine(in[j].data(), frames, position, j, 0.05, 0.5f);
                played[j].insert(played[j].end(), in[j].begin(), in[j].end());
            }
            stereo->run(handle, frames);
            for (uint32_t j = 0; j < 2; ++j)
                heard[j].insert(heard[j].end(), out[j].begin(), out[j].end());
        }
        const auto delay = static_cast<size_t>(latency);
        // The port carries the client's own latency for this rate.
        EXPECT_EQ(latency, static_cast<float>(adapter->client().latencyFrames(rate))) << rate;
        for (uint32_t j = 0; j < 2; ++j)
            for (size_t n = 0; n < heard[j].size(); ++n)
                ASSERT_EQ(heard[j][n], n < delay ? 0.0f : played[j][n - delay]) << rate << " Hz, frame " << n;
        stereo->deactivate(handle);
        stereo->cleanup(handle);
    }
}

TEST(LV2Zarn, AnActivationShortOfMemoryIsSilenceUntilTheNextOne)
{
    // Skipped rather than failed where the allocator cannot be made to fail.
    if (!testkit::allocationsCanBeMadeToFail())
        GTEST_SKIP() << "this build cannot make malloc fail";
    const LV2DescriptorTable table(makeZarnClient);
    lv2test::HostFeatures host(256);
    const LV2_Descriptor* mono = table.plugin(0);
    LV2_Handle handle = mono->instantiate(mono, 48000, "", host.list());
    ASSERT_NE(handle, nullptr);
    std::vector<float> in(256), out(256, NAN);
    testkit::fillSine(in.data(), in.size(), 0, 0, 0.05, 0.5f);
    mono->connect_port(handle, 132, in.data());
    mono->connect_port(handle, 133, out.data());
    {
        // Allocations fail only for this scope, so only this activation runs short of memory.
        testkit::AllocationFailure failing;
        mono->activate(handle);
    }
    EXPECT_FALSE(static_cast<LV2Client*>(handle)->client().processingReady());
    // Twenty runs of 256 frames each must output exact zeros; the failed activation leaves the
    // plug-in silent, not half-prepared.
    for (int run = 0; run < 20; ++run) {
        mono->run(handle, 256);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
    }
    // A second activation with working allocation must recover without a new instance.
    mono->activate(handle);
    double energy = 0.0;
    // 20 × 256 = 5120 frames. Any nonzero sample counts.
    for (int run = 0; run < 20; ++run) { // past the latency and the fade-in
        mono->run(handle, 256);
        for (float v : out)
            energy += double(v) * v;
    }
    EXPECT_GT(energy, 0.0);
    mono->cleanup(handle);
}

#ifndef _WIN32

namespace {

// A host in automation playback: it keeps every control port at its own value and takes none of
// the UI's writes (it only counts them), runs the plug-in and turns the UI's idle between the
// editor's events.
struct HoldingHost {
    // Ignores the port, size, protocol and value, so no UI write ever reaches a control port.
    static void write(LV2UI_Controller controller, uint32_t, uint32_t, uint32_t, const void*)
    {
        ++static_cast<HoldingHost*>(controller)->writes;
    }
    int writes = 0;
};

} // namespace

// The editor's Comp Rel knob dragged down in a host that holds the knob's port: the editor shows
// and the plug-in runs at the drag while it lasts, and returns to the port's value once the wait
// for the host's echo ends.
TEST(LV2Zarn, AnEditorDragTheHostNeverTakesGivesWayToThePortWithTheEditorOpen)
{
    ZARN_REQUIRE_EDITOR_WINDOWS();
    editorhost::ParentWindow parent;
    ASSERT_TRUE(parent);
    const LV2DescriptorTable table(makeZarnClient);
    lv2test::HostFeatures host(512);
    const LV2_Descriptor* stereo = table.plugin(1);
    LV2_Handle handle = stereo->instantiate(stereo, 48000, "", host.list());
    ASSERT_NE(handle, nullptr);
    Client& client = static_cast<LV2Client*>(handle)->client();
    // Port 10 is checked by its display name below, so a reordered parameter list fails here and
    // not in the drag.
    constexpr uint32_t compRel = 10;
    ASSERT_EQ(client.parameter(compRel).displayName(), "Comp Rel");

    std::vector<float> controls(132);
    for (uint32_t i = 0; i < 132; ++i) {
        controls[i] = static_cast<float>(client.parameter(int32_t(i)).currentNormalized());
        stereo->connect_port(handle, i, &controls[i]);
    }
    // The value the host keeps, and the one the plug-in must return to.
    const float held = controls[compRel];
    std::vector<float> in[2], out[2];
    for (uint32_t j = 0; j < 2; ++j) {
        in[j].resize(512);
        testkit::fillSine(in[j].data(), in[j].size(), 0, j, 0.05, 0.5f);
        out[j].resize(512);
        stereo->connect_port(handle, 132 + j, in[j].data());
        stereo->connect_port(handle, 134 + j, out[j].data());
    }
    stereo->activate(handle);

    HoldingHost ui;
    // Gives the UI the plug-in instance handle, through which it reaches the client.
    LV2_Feature instanceAccess{LV2_INSTANCE_ACCESS_URI, handle};
    LV2_Feature parentFeature{LV2_UI__parent, parent.handle()};
    // Passes the host's first feature on to the UI, along with instance access and the parent
    // window.
    const LV2_Feature* features[] = {&instanceAccess, &parentFeature, host.list()[0], nullptr};
    const LV2UI_Descriptor* uiDescriptor = table.ui(0);
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle uiHandle = uiDescriptor->instantiate(uiDescriptor, stereo->URI, "", HoldingHost::write, &ui,
                                                      &widget, features);
    ASSERT_NE(uiHandle, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(uiDescriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    // One host turn: a 512-frame block, one UI idle, then 5 ms for the window system to deliver
    // events.
    const auto turn = [&] {
        stereo->run(handle, 512);
        idle->idle(uiHandle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const auto turns = [&](int count) {
        for (int i = 0; i < count; ++i)
            turn();
    };
    // The knob's picture. A repaint comes with one of the next few idle turns; the same value may
    // be drawn a unit or two off in a colour channel.
    const auto knob = [&] { return parent.pixels(132, 150, 40, 40); };
    // Compares the three low bytes of each pixel with a tolerance of 2 and ignores the top byte.
    // Pictures of different sizes never match.
    const auto looksLike = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            for (int shift : {0, 8, 16})
                if (std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)) > 2)
                    return false;
        return true;
    };
    // Checks before each turn, so a picture already showing the wanted state costs no turns. At
    // most `most` turns are taken, and the latest picture is returned either way.
    const auto knobAfterTurns = [&](int most, auto shown) {
        for (int i = 0; i < most && !shown(knob()); ++i)
            turn();
        return knob();
    };

    parent.movePointer(790, 540); // away from every control
    turns(10);
    const std::vector<uint32_t> before = knob();
    ASSERT_FALSE(before.empty());
    // Drags 60 pixels straight down, turning the host at each step of the drag.
    parent.drag(152, 170, 152, 230, turn);
    parent.movePointer(790, 540);
    EXPECT_GT(ui.writes, 0) << "the editor wrote its drag to the host";
    // The editor's drag reached the client directly, lowering the value by more than 0.1 even
    // though the port never changed.
    EXPECT_LT(client.parameter(compRel).currentNormalized(), held - 0.1) << "the drag, while the echo is awaited";
    const auto moved = [&](const std::vector<uint32_t>& shown) { return !looksLike(shown, before); };
    EXPECT_TRUE(moved(knobAfterTurns(5, moved))) << "the knob shows the drag";

    // After this many turns without an echo, the adapter stops waiting and the port's value takes
    // over again.
    turns(LV2Client::echoFilterTurns);
    // The port buffer is untouched, because HoldingHost::write only counts.
    EXPECT_EQ(controls[compRel], held) << "the host holds its port";
    EXPECT_FLOAT_EQ(float(client.parameter(compRel).currentNormalized()), held)
        << "the plug-in runs at the port's value";
    const auto back = [&](const std::vector<uint32_t>& shown) { return looksLike(shown, before); };
    // Up to 50 turns for the repaint back to the original picture.
    EXPECT_TRUE(back(knobAfterTurns(50, back))) << "the knob shows the port's value";

    // The UI is cleaned up first because it holds the plug-in handle through instance access.
    uiDescriptor->cleanup(uiHandle);
    stereo->cleanup(handle);
}

#endif
