// Real threads on shared parameters; meant to run under ThreadSanitizer as well (tsan preset).
#include "client/parameter_kinds.h"
#include "test_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace norix;

namespace {

// A listener that checks it is alive whenever it is called, and reads the parameter back.
struct CheckedListener : IParameterListener {
    static constexpr uint32_t aliveTag = 0xA11FE;
    uint32_t tag = aliveTag;
    std::atomic<int> calls{0};
    ~CheckedListener() override { tag = 0; }
    void parameterValueChanged(Parameter& parameter) override
    {
        EXPECT_EQ(tag, aliveTag) << "called after detach";
        double n = parameter.currentNormalized();
        EXPECT_TRUE(n >= 0.0 && n <= 1.0);
        calls.fetch_add(1, std::memory_order_relaxed);
    }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}
};

} // namespace

// A host thread automates every parameter while the editor thread edits them and a widget comes
// and goes; the audio thread reads values without any lock.
TEST(ParameterThreads, HostEditorAndAudioThreadsTogether)
{
    auto client = makeClient<testclient::TestClient>();
    struct SilentHost : testclient::RecordingHostCommand {
        void hostEditBegin(int32_t) override {}
        void hostAutomate(int32_t, float) override {}
        void hostEditEnd(int32_t) override {}
    } host;
    client->setHostCommand(&host);
    const int32_t count = client->parameterCount();
    std::atomic<bool> stop{false};
    CheckedListener permanent;
    for (int32_t i = 0; i < count; ++i)
        client->parameter(i).attachListener(permanent);

    std::thread hostThread([&] {
        for (int round = 0; !stop.load(); ++round)
            for (int32_t i = 0; i < count; ++i)
                client->applyHostParameterValue(i, static_cast<float>((round * 7 + i) % 11) / 10.0f);
    });
    std::thread audioThread([&] {
        double sum = 0.0;
        while (!stop.load()) {
            sum += client->floatParameterValue(3) + client->intParameterValue(1) + (client->boolParameterValue(0) ? 1 : 0);
            sum += client->floatParameterValue(2) > -1e9 ? 0.0 : 1.0;
        }
        EXPECT_TRUE(std::isfinite(sum));
    });
    std::thread editorThread([&] {
        auto& level = dynamic_cast<FloatParameter&>(client->parameter(3));
        for (int i = 0; i < 2000; ++i) {
            auto widget = std::make_unique<CheckedListener>();
            level.attachListener(*widget);
            level.openEditGesture();
            level.setNormalizedFromEditor((i % 10) / 10.0);
            level.closeEditGesture();
            char text[32];
            level.formatCurrent(text, sizeof text);
            level.detachListener(*widget);
            widget.reset(); // must be safe right after detaching
        }
        stop = true;
    });
    editorThread.join();
    hostThread.join();
    audioThread.join();
    for (int32_t i = 0; i < count; ++i)
        client->parameter(i).detachListener(permanent);
    EXPECT_GT(permanent.calls.load(), 0);
}
