#include "client/parameter_kinds.h"
#include "engine/parameter_list.h"
#include "engine/zarn_client.h"
#include "gui/graphics_interface.h"
#include "tests/engine/kernel_build_param.h"
#include "tests/testkit/allocation_trap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <numbers>
#include <vector>

using namespace zarn;

namespace {

// Stands in for the editor: takes feedback records like the real one (numbers them, never waits).
class TestEditor final : public norix::IGraphics, public IFeedbackReceiver {
public:
    void* openEditorWindow(void*, void*, norix::IClient*, norix::WindowBackendKind) override { return nullptr; }
    void closeEditorWindow() override {}
    void editorSize(int32_t& width, int32_t& height) override { width = height = 100; }
    bool isSizeAdjustable() override { return false; }
    void largestValidSizeBelow(int32_t&, int32_t&) override {}
    void nearestValidSize(int32_t&, int32_t&) override {}
    bool resizeEditorWindow(int32_t, int32_t) override { return false; }

    void receiveFeedback(FeedbackRecord* record) override
    {
        record->sequence = received++;
        last = *record;
    }

    int received = 0;
    FeedbackRecord last;
};

class ClientWithTestEditor final : public ZarnClient {
public:
    TestEditor* testEditor() { return static_cast<TestEditor*>(editor()); }

protected:
    std::unique_ptr<norix::IGraphics> createEditor() override { return std::make_unique<TestEditor>(); }
};

struct Harness {
    std::unique_ptr<ClientWithTestEditor> client = norix::makeClient<ClientWithTestEditor>();
    std::vector<float> inL, inR, outL, outR;
    int64_t position = 0;

    explicit Harness(int channels = 2, bool withEditor = true, KernelBuild build = chosenKernelBuild())
    {
        client->useKernelBuild(build);
        if (withEditor)
            client->ensureEditor();
        client->resetFromHost(48000.0, 512, channels, channels);
    }

    void set(int index, double normalized) { client->applyHostParameterValue(index, float(normalized)); }

    // Renders `frames` of a 440 Hz sine (and 1 kHz on the right) in one host call.
    void process(int frames, int channels = 2)
    {
        inL.resize(frames);
        inR.resize(frames);
        outL.assign(frames, 0.0f);
        outR.assign(frames, 0.0f);
        for (int i = 0; i < frames; ++i, ++position) {
            inL[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * position / 48000.0));
            inR[i] = float(0.3 * std::sin(2.0 * std::numbers::pi * 1000.0 * position / 48000.0));
        }
        const float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        client->processFromHost(inputs, outputs, frames, norix::HostTimeInfo{}, false);
        (void)channels;
    }
};

double logNormalized(double value, double lo, double hi)
{
    return std::log(value / lo) / std::log(hi / lo);
}

TEST(ZarnProcessing, HandOffFollowsTheEditorAccessFlag)
{
    Harness h;
    h.process(480);
    TestEditor& editor = *h.client->testEditor();
    EXPECT_EQ(editor.received, 1); // the first block after a reset is due
    h.process(4800);
    EXPECT_EQ(editor.received, 5);
    EXPECT_EQ(editor.last.sequence, 4);
    EXPECT_EQ(editor.last.binCount, 45);

    ASSERT_TRUE(h.client->tryAcquireEditor()); // the editor is busy (being destroyed, say)
    h.process(4800);                            // processing neither waits nor sends
    EXPECT_EQ(editor.received, 5);
    h.client->releaseEditor();
    h.process(2400);
    EXPECT_EQ(editor.received, 7);

    Harness noEditor(2, false);
    noEditor.process(4800); // nothing to send to, nothing breaks
}

TEST(ZarnProcessing, VintageSelectsTheAnalysisRange)
{
    Harness h;
    h.set(param::RateMin, logNormalized(1000.0, 5.0, 1000.0));
    h.set(param::RateMax, logNormalized(2500.0, 2500.0, 24000.0));
    h.process(1200);
    EXPECT_EQ(h.client->testEditor()->last.minHz, 5.0f);
    EXPECT_EQ(h.client->testEditor()->last.maxHz, 24000.0f);
    h.set(param::Vintage, 1.0);
    h.process(1200);
    EXPECT_EQ(h.client->testEditor()->last.maxHz, 24000.0f) << "a new range waits for the settle time";
    h.process(12000);
    EXPECT_NEAR(h.client->testEditor()->last.minHz, 1000.0f, 0.01f);
    EXPECT_NEAR(h.client->testEditor()->last.maxHz, 2500.0f, 0.01f);
    EXPECT_EQ(h.client->testEditor()->last.binCount, 7); // Selectivity 3 over 1..2.5 kHz
}

TEST(ZarnProcessing, ListenMutesTheDryPathAndUnmutesTheWet)
{
    Harness h;
    h.set(param::WetGain, 0.0);  // minus infinity
    h.set(param::DryGain, 0.8); // some dry signal
    h.process(9600);
    double dryEnergy = 0.0;
    for (int i = 4800; i < 9600; ++i)
        dryEnergy += std::fabs(h.outL[i]);
    EXPECT_GT(dryEnergy, 10.0);
    EXPECT_TRUE(h.client->testEditor()->last.listen == false);

    h.set(param::Listen, 1.0);
    h.process(24000);
    // The wet path now carries the detector signal at unity gain; the dry path is gone, so the
    // output is no longer the delayed input.
    double difference = 0.0;
    for (int i = 20000; i < 24000; ++i)
        difference += std::fabs(h.outL[i] - h.inL[i - 2592]);
    EXPECT_GT(difference, 10.0);
    EXPECT_TRUE(h.client->testEditor()->last.listen);
}

// The audio thread reads the settings again only after a parameter stored a value: a change the
// editor makes between blocks must be heard like one from the host.
TEST(ZarnProcessing, EditorChangesReachTheNextBlock)
{
    Harness h;
    h.process(9600); // wet only, by default
    auto& wet = static_cast<norix::FloatParameter&>(h.client->parameter(param::WetGain));
    auto& dry = static_cast<norix::FloatParameter&>(h.client->parameter(param::DryGain));
    for (norix::FloatParameter* p : {&wet, &dry})
        p->openEditGesture();
    wet.setFromEditor(wet.minimum()); // minus infinity
    dry.setFromEditor(0.0);
    for (norix::FloatParameter* p : {&wet, &dry})
        p->closeEditGesture();
    for (int block = 0; block < 100; ++block) // the gains glide there within a second
        h.process(480);
    const int latency = 2592;
    h.process(latency + 480);
    for (int i = latency; i < latency + 480; ++i)
        ASSERT_NEAR(h.outL[i], h.inL[i - latency], 1e-4) << "the delayed input alone, at " << i;
}

class ZarnProcessingByBuild : public testkit::KernelBuildTest {};
ZARN_TEST_EVERY_KERNEL_BUILD(ZarnProcessingByBuild);

TEST_P(ZarnProcessingByBuild, NoAllocationWhileSettingsChangeEveryBlock)
{
    for (int channels : {2, 1, 2}) {
        Harness h(channels, true, GetParam());
        h.set(param::Vintage, 1.0);
        h.process(1000); // sizes the harness's own buffers
        for (int block = 0; block < 30; ++block) {
            h.set(param::Selectivity, (block % 6) / 5.0);
            h.set(param::RateMin, (block % 7) / 6.0);
            h.set(param::RateMax, (block % 5) / 4.0);
            h.set(param::Listen, block % 4 == 0 ? 1.0 : 0.0);
            testkit::AllocationTrap trap;
            h.process(1000); // more than one chunk per host call
            EXPECT_EQ(trap.allocations(), 0u) << channels << " channels, block " << block;
        }
    }
}

TEST_P(ZarnProcessingByBuild, DefaultSettingsMakeFiniteSoundAfterTheLatency)
{
    Harness h(2, true, GetParam());
    EXPECT_EQ(h.client->latencyFrames(48000.0), 2592);
    h.process(24000);
    double before = 0.0, after = 0.0;
    for (int i = 0; i < 2500; ++i)
        before += std::fabs(h.outL[i]);
    for (int i = 0; i < 24000; ++i)
        ASSERT_TRUE(std::isfinite(h.outL[i]) && std::isfinite(h.outR[i]));
    for (int i = 12000; i < 24000; ++i)
        after += std::fabs(h.outL[i]);
    // Only the long low windows, which cannot be centred on the latency, speak before it.
    EXPECT_LT(before / 2500.0, 0.01 * after / 12000.0);
    EXPECT_GT(after / 12000.0, 0.05);
}

// Golden snapshots: two factory presets on a fixed stereo signal, as the RMS of every
// 1024-frame window of both outputs, checked in every kernel build. ZARN_REGENERATE_GOLDEN=1
// rewrites the files from the scalar build instead of checking them (one code path for both).
std::vector<double> renderPreset(int preset, KernelBuild build)
{
    Harness h(2, false, build);
    EXPECT_TRUE(h.client->presetBank().selectPreset(preset));
    const int frames = 48000;
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    uint32_t state = 12345;
    for (int i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        double noise = (state >> 8) / double(1 << 24) - 0.5;
        double burst = (i / 4800) % 4 == 1 ? 0.8 : 0.1;
        inL[i] = float(burst * std::sin(2.0 * std::numbers::pi * 220.0 * i / 48000.0) + 0.02 * noise);
        inR[i] = float(0.3 * std::sin(2.0 * std::numbers::pi * 3000.0 * i / 48000.0) + 0.02 * noise);
    }
    for (int at = 0; at < frames; at += 1000) {
        const float* inputs[2] = {inL.data() + at, inR.data() + at};
        float* outputs[2] = {outL.data() + at, outR.data() + at};
        h.client->processFromHost(inputs, outputs, std::min(1000, frames - at), norix::HostTimeInfo{}, false);
    }
    std::vector<double> rms;
    for (int at = 0; at + 1024 <= frames; at += 1024) {
        double sl = 0.0, sr = 0.0;
        for (int i = at; i < at + 1024; ++i) {
            sl += double(outL[i]) * outL[i];
            sr += double(outR[i]) * outR[i];
        }
        rms.push_back(std::sqrt(sl / 1024.0));
        rms.push_back(std::sqrt(sr / 1024.0));
    }
    return rms;
}

void checkGolden(const std::string& name, int preset, KernelBuild build)
{
    std::string path = std::string(ZARN_GOLDEN_DIR) + "/" + name + ".txt";
    const char* regenerate = std::getenv("ZARN_REGENERATE_GOLDEN");
    const bool rewrite = regenerate && std::string(regenerate) == "1";
    if (rewrite && build != KernelBuild::scalar)
        GTEST_SKIP() << "the scalar build rewrites " << path;
    std::vector<double> rms = renderPreset(preset, build);
    if (rewrite) {
        std::ofstream file(path);
        file.precision(9);
        for (double v : rms)
            file << v << "\n";
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << "missing " << path << " (run with ZARN_REGENERATE_GOLDEN=1)";
    std::vector<double> expected;
    for (double v; file >> v;)
        expected.push_back(v);
    ASSERT_EQ(expected.size(), rms.size());
    for (size_t i = 0; i < rms.size(); ++i)
        EXPECT_NEAR(rms[i], expected[i], 1e-5 + 1e-4 * expected[i]) << name << " window " << i;
}

TEST_P(ZarnProcessingByBuild, GoldenDefaultPreset)
{
    checkGolden("preset_default", 0, GetParam());
}

TEST_P(ZarnProcessingByBuild, GoldenOverTheTopPreset)
{
    checkGolden("preset_over_the_top", 1, GetParam());
}

} // namespace
