#pragma once
// AAXClient: the effect-parameters object an AAX host creates for every plug-in instance. It owns
// the plug-in Client and presents its parameters under text identifiers ("0", "1", ... for client
// parameter i at AAX index i + 1) plus the master bypass ("MasterBypassID", AAX index 0), saves and
// restores the state as one chunk `Nori`, counts parameter changes for the host, and renders the
// instance's audio (aax_render.cpp). The editor object finds it through IACFAAXClient.
//
// Life: created by the kind-0 create callback (client, host command, listener and scratch buffers
// in place, no host wrappers) → initializeEffect (controller, transport, automation delegate; the
// client is reset here when the host already announces its rate and channels) → audio callbacks →
// uninitializeEffect → the final release.
//
// Master bypass: processing goes on while bypassed and the outputs fade (BypassMixer) to the input
// delayed by the reported latency, which the host keeps compensating, so a switch neither shifts
// the audio in time nor resumes from stale analysis history.
//
// Threads: the host calls the parameter and chunk operations from its own threads (values are
// atomics in the parameters; the chunk operations are serialised by the state lock, which the
// audio thread never takes); renderAudio runs on the audio thread and, after a reset outside it,
// neither allocates, locks nor waits. Resets on the audio thread happen only when the host changes
// rate or channels without announcing it.
#include "client/bypass_mixer.h"
#include "client/client.h"
#include "core/lazy_mutex.h"
#include "formats/aax/aax_automation_delegate.h"
#include "formats/aax/aax_controller.h"
#include "formats/aax/aax_transport.h"
#include "formats/aax/aax_view_container.h"
#include "formats/aax/acf_unknown.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace norix {

class AAXClient final : public CACFUnknown {
public:
    // Frames the scratch outputs hold; longer host calls are rendered in slices of this size.
    static constexpr int32_t scratchFrames = 1024;
    static constexpr const char* bypassId = "MasterBypassID";
    static constexpr const char* bypassName = "Master Bypass";
    static constexpr const char* bypassShortName = "Bypass";
    static constexpr uint32_t chunkId = 0x4E6F7269; // `Nori`

    explicit AAXClient(std::unique_ptr<Client> client);
    ~AAXClient() override;

    // The interfaces handed to the host (not retained).
    void* parametersInterface() { return &parametersInterface_; }
    void* aaxClientInterface() { return &aaxClientInterface_; }
    acf::Result innerFindInterface(const acf::Uid& id, void** outInterface) override;

    // --- Effect-parameters operations (the table entries of aax_client_table.cpp) ----------------
    acf::Result initializeEffect(void* hostControllerUnknown);
    acf::Result uninitializeEffect();
    acf::Result registerParameters();
    void unregisterParameters();
    int32_t parameterCountWithBypass() const { return client_->parameterCount() + 1; }
    // Reads a parameter identifier: -1 for the bypass, else the client parameter's index;
    // invalidParameterId for anything else.
    acf::Result parameterIndexOf(const char* id, int32_t& index) const;
    acf::Result fillPrivateField(int32_t field, void* data, uint32_t size);
    // [UI thread, the host's periodic wake-up] Tells the host what it is owed.
    acf::Result wakeUp();
    void applyBypass(bool on) { bypass_.exchange(on ? 1 : 0); }
    bool bypassed() const { return bypass_.load() & 1; }
    int32_t stateChangeCount() const { return changeCounter_.load() & 0x7FFFFFFF; }
    Client& client() { return *client_; }

    // --- Chunk -------------------------------------------------------------------------------------
    // [host threads] Each holds the state lock, so a state is saved or compared either before or
    // after a chunk loads, never half-way.
    acf::Result stateChunkSize(uint32_t id, int32_t* size) const;
    acf::Result copyStateChunk(uint32_t id, acf::ChunkRecord* record) const;
    acf::Result applyStateChunk(uint32_t id, const acf::ChunkRecord* record);
    acf::Result stateChunkMatches(const acf::ChunkRecord* record, uint8_t* matches) const;

    // --- IACFAAXClient -----------------------------------------------------------------------------
    // [UI thread] The editor object lends its view container while a view exists (null clears it).
    void linkViewContainer(const AAX_VViewContainer* container) { viewContainer_ = container; }
    const AAX_VViewContainer* linkedViewContainer() const { return viewContainer_; }

    // --- Audio -------------------------------------------------------------------------------------
    // [audio thread] One instance's audio callback over its context (see abi/acf_abi.h).
    void renderAudio(void* const* context);

private:
    class HostCommand;
    class ParameterListener;
    struct HostSetup {
        int32_t inputs = 0;
        int32_t outputs = 0;
        float sampleRate = 0;
    };

    // Asks the controller for the channel counts and the rate; false when it can't tell.
    bool readHostSetup(HostSetup& setup) const;
    // Resets the client and the bypass mixer for a setup; a new rate's latency is owed to the host.
    void resetFor(const HostSetup& setup);
    // [not the audio thread] Reports an owed latency to the host (SetSignalLatency), once.
    void reportOwedLatency();
    // [not the audio thread] Resets the client for what the host announces now, when that differs
    // from what it is prepared for or a reset is pending. False when the host can't tell yet (the
    // next audio callback then decides).
    bool prepareForAnnouncedSetup();
    void renderSlice(const float* const* hostInputs, float* const* hostOutputs, int32_t hostOutputCount,
                     int32_t offset, int32_t frames, HostTimeInfo& timeInfo);
    void readIncomingMidi(void* const* context);
    void postOutgoingMidi(void* const* context);
    HostTimeInfo readTransport() const;
    void countChange() { changeCounter_.fetch_add(1); }

    ExportedInterface<AAXClient> parametersInterface_;
    ExportedInterface<AAXClient> aaxClientInterface_;
    std::unique_ptr<AAX_VController> controller_;
    std::unique_ptr<AAX_VTransport> transport_;
    std::unique_ptr<AAX_VAutomationDelegate> automation_;
    std::unique_ptr<HostCommand> hostCommand_;
    std::unique_ptr<Client> client_;
    const AAX_VViewContainer* viewContainer_ = nullptr;
    mutable LazyMutex stateLock_; // host threads only: serialises the chunk operations
    std::atomic<int32_t> changeCounter_{0};
    std::unique_ptr<ParameterListener> listener_;

    std::vector<const float*> inputPointers_;
    std::vector<float*> outputPointers_;
    std::vector<std::vector<float>> scratchOutputs_;
    std::vector<float> silentInput_;
    BypassMixer bypassMixer_; // audio thread (and resets)
    std::atomic<uint8_t> bypass_{0};
    std::atomic<uint8_t> needsReset_{1};
    std::atomic<bool> renderedSinceFill_{false}; // audio rendered since the private field was filled
    // The latency of a rate the host has not been told of yet (-1: none). A reset in the audio
    // callback leaves it to the next host call outside rendering: the host is never called from there.
    std::atomic<int32_t> latencyOwed_{-1};
    std::atomic<int32_t> latencyReported_{-1}; // the figure told last
    int32_t previousInputs_ = 0;
    int32_t previousOutputs_ = 0;
    float previousRate_;
};

// The text identifier of client parameter `index` ("%d"), in a 16-byte buffer.
struct ParameterIdText {
    explicit ParameterIdText(int32_t index);
    char text[16];
};

} // namespace norix
