/*
 * RecordingGraphics appends each open, close, resize and idle call to a log that Lv2TestClient
 * owns, and createEditor hands every new double that log. Whether a window opens depends on one
 * static flag shared by all doubles, and resizing succeeds only while a window is open.
 */
#pragma once
// The client behind the LV2 adapter's tests: the model's TestClient with a latency of 54 ms and an
// editor double that records what the adapter asks of it.
#include "tests/client/test_client.h"

#include <string>
#include <vector>

namespace lv2test {

using namespace norix;

class RecordingGraphics : public IGraphics {
public:
    explicit RecordingGraphics(std::vector<std::string>& log) : log_(log) {}
    void* openEditorWindow(void* parent, void*, IClient* client, WindowBackendKind backend) override
    {
        log_.push_back("open " + std::to_string(reinterpret_cast<uintptr_t>(parent)) + " backend " +
                       std::to_string(static_cast<int>(backend)) + (client ? " client" : " no client"));
        // The address of windowOpen_ serves as a non-null window handle, and a refused open
        // returns null.
        windowOpen_ = windowsCanOpen;
        return windowOpen_ ? &windowOpen_ : nullptr;
    }
    void closeEditorWindow() override
    {
        log_.push_back("close");
        windowOpen_ = false;
    }
    void editorSize(int32_t& width, int32_t& height) override
    {
        width = width_;
        height = height_;
    }
    bool isSizeAdjustable() override { return true; }
    void largestValidSizeBelow(int32_t&, int32_t&) override {}
    void nearestValidSize(int32_t&, int32_t&) override {}
    bool resizeEditorWindow(int32_t width, int32_t height) override
    {
        log_.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
        // A resize before an open or after a close is still logged, but it fails and keeps the
        // last size, which starts at 900x520.
        if (!windowOpen_)
            return false;
        width_ = width;
        height_ = height;
        return true;
    }

    void idleFromHost() override { log_.push_back("idle"); }

    // Static, so a value set by one test stays for every later double until it is reset.
    static inline bool windowsCanOpen = true; // false: the window system refuses

private:
    // This is a reference, so the vector must outlive the double: here it is the client's
    // editorLog.
    std::vector<std::string>& log_;
    bool windowOpen_ = false;
    int32_t width_ = 900;
    int32_t height_ = 520;
};

class Lv2TestClient : public testclient::TestClient {
public:
    using TestClient::TestClient;
    int32_t latencyFrames(double sampleRate) const override
    {
        // The +0.5 rounds to the nearest frame: 48000 × 0.054 = 2592 exactly, and 44100 × 0.054 =
        // 2381.4 becomes 2381.
        return static_cast<int32_t>(static_cast<float>(sampleRate) * 0.054f + 0.5f);
    }
    std::vector<std::string> editorLog;
    int32_t editorsCreated = 0;

protected:
    std::unique_ptr<IGraphics> createEditor() override
    {
        // Counted on each call, so a test can tell a reopened window from a newly created editor.
        ++editorsCreated;
        return std::make_unique<RecordingGraphics>(editorLog);
    }
};

inline std::unique_ptr<Client> makeTestClient()
{
    return makeClient<Lv2TestClient>();
}

// A test client that receives MIDI.
inline std::unique_ptr<Client> makeMidiReceivingTestClient()
{
    testclient::TestClientSetup setup;
    setup.receivesMidi = true;
    return makeClient<Lv2TestClient>(setup);
}

} // namespace lv2test
