#include "formats/aax/aax_client.h"

#include "client/state_chunk.h"
#include "core/errors.h"
#include "formats/aax/abi/acf_identifiers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace norix {

namespace ids = acf::published;
using namespace acf::aax;
using acf::success;

ParameterIdText::ParameterIdText(int32_t index)
{
    std::snprintf(text, sizeof text, "%d", static_cast<int>(index));
}

// Gestures and automation from the editor go to the host's automation delegate; resize requests to
// the view container the editor object lends while a view exists.
class AAXClient::HostCommand final : public IHostCommand {
public:
    explicit HostCommand(AAXClient& owner) : owner_(owner) {}

    void hostEditBegin(int32_t index) override
    {
        if (owner_.automation_)
            owner_.automation_->touchParameter(ParameterIdText(index).text);
    }
    void hostAutomate(int32_t index, float normalized) override
    {
        if (owner_.automation_)
            owner_.automation_->postValue(ParameterIdText(index).text, static_cast<double>(normalized));
    }
    void hostEditEnd(int32_t index) override
    {
        if (owner_.automation_)
            owner_.automation_->releaseParameter(ParameterIdText(index).text);
    }
    bool hostResizeRequest(int32_t width, int32_t height) override
    {
        // Without the host's container a request reaches nobody: it must not count as accepted.
        const AAX_VViewContainer* container = owner_.viewContainer_;
        if (!container || !container->hasHostContainer())
            return false;
        const acf::Point size{static_cast<float>(height), static_cast<float>(width)};
        return container->requestViewSize(size) == acf::success;
    }
    HostKind hostApplicationKind() override { return HostKind::protools; }
    PluginFormatId hostFormatId() override { return PluginFormatId::aax; }

private:
    AAXClient& owner_;
};

// Every value change made through a parameter (host, editor or state restore) counts as a change
// of the instance's state.
class AAXClient::ParameterListener final : public IParameterListener {
public:
    explicit ParameterListener(AAXClient& owner) : owner_(owner) {}
    void parameterValueChanged(Parameter&) override { owner_.countChange(); }
    void parameterEditBegan(Parameter&) override {}
    void parameterEditEnded(Parameter&) override {}

private:
    AAXClient& owner_;
};

extern const void* const aaxClientTable[]; // aax_client_table.cpp

AAXClient::AAXClient(std::unique_ptr<Client> client)
    : parametersInterface_{aaxClientTable, this},
      aaxClientInterface_{aaxClientTable, this},
      hostCommand_(std::make_unique<HostCommand>(*this)),
      client_(std::move(client)),
      listener_(std::make_unique<ParameterListener>(*this)),
      previousRate_(std::numeric_limits<float>::quiet_NaN())
{
    stateLock_.ensureCreated();
    client_->setHostCommand(hostCommand_.get());
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        client_->parameter(i).attachListener(*listener_);
    // Everything the audio callback touches is sized here, for the largest configuration.
    inputPointers_.assign(static_cast<size_t>(client_->maxInputs()), nullptr);
    outputPointers_.assign(static_cast<size_t>(client_->maxOutputs()), nullptr);
    scratchOutputs_.resize(static_cast<size_t>(client_->maxOutputs()));
    for (auto& scratch : scratchOutputs_)
        scratch.assign(scratchFrames, 0.0f);
    silentInput_.assign(scratchFrames, 0.0f);
}

AAXClient::~AAXClient()
{
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        client_->parameter(i).detachListener(*listener_);
    client_.reset(); // the client (and its editor) may still reach the host command
}

acf::Result AAXClient::innerFindInterface(const acf::Uid& id, void** outInterface)
{
    if (!outInterface)
        return acf::noSuchInterface;
    if (id == acf::aaxClientInterface)
        return answer(aaxClientInterface(), outInterface);
    if (id == ids::effectParametersV1 || id == ids::effectParametersV2 || id == ids::effectParametersV3)
        return answer(parametersInterface(), outInterface);
    return CACFUnknown::innerFindInterface(id, outInterface);
}

// --- Life with the host -----------------------------------------------------------------------------

acf::Result AAXClient::initializeEffect(void* hostControllerUnknown)
{
    controller_ = std::make_unique<AAX_VController>(hostControllerUnknown);
    automation_ = std::make_unique<AAX_VAutomationDelegate>(hostControllerUnknown);
    transport_ = std::make_unique<AAX_VTransport>(hostControllerUnknown);
    return registerParameters();
}

acf::Result AAXClient::uninitializeEffect()
{
    unregisterParameters();
    controller_.reset();
    automation_.reset();
    transport_.reset();
    return success;
}

acf::Result AAXClient::registerParameters()
{
    needsReset_.exchange(1);
    bypass_.exchange(0);
    if (automation_) {
        for (int32_t i = 0; i < client_->parameterCount(); ++i)
            automation_->registerParameter(ParameterIdText(i).text);
    }
    if (prepareForAnnouncedSetup() || !controller_)
        return success; // prepared, with the latency at the session's rate reported
    float rate = std::numeric_limits<float>::quiet_NaN();
    if (controller_->sampleRate(&rate) == success && rate > 0 && std::isfinite(rate)) {
        latencyOwed_.store(client_->latencyFrames(rate));
        reportOwedLatency();
    }
    return success;
}

void AAXClient::unregisterParameters()
{
    if (!automation_)
        return;
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        automation_->unregisterParameter(ParameterIdText(i).text);
}

acf::Result AAXClient::fillPrivateField(int32_t field, void* data, uint32_t size)
{
    // Filled in again after audio has played, the host restarts the instance's processing (switched
    // off and on, a transport restart): it starts over as a fresh instance, also at an unchanged
    // set-up. Before any audio it is fresh already.
    if (renderedSinceFill_.exchange(false))
        needsReset_.exchange(1);
    if (!prepareForAnnouncedSetup())
        needsReset_.exchange(1);
    if (field != acf::context::instance)
        return success;
    AAXClient* self = this;
    if (!data || size < sizeof self)
        return nullObject; // no room for the instance's address: the callback would read garbage
    std::memcpy(data, &self, sizeof self);
    return success;
}

bool AAXClient::readHostSetup(HostSetup& setup) const
{
    if (!controller_)
        return false;
    int32_t inputStem = 0, outputStem = 0;
    float rate = std::numeric_limits<float>::quiet_NaN();
    if (controller_->inputStemFormat(&inputStem) != success)
        return false;
    if (controller_->outputStemFormat(&outputStem) != success)
        return false;
    if (controller_->sampleRate(&rate) != success || !(rate > 0) || !std::isfinite(rate))
        return false;
    setup = {inputStem & 0xFFFF, outputStem & 0xFFFF, rate};
    return true;
}

void AAXClient::resetFor(const HostSetup& setup)
{
    client_->resetFromHost(setup.sampleRate, scratchFrames, setup.inputs, setup.outputs);
    // Starts in the current bypass state: a reset while bypassed needs no fade.
    bypassMixer_.prepare(client_->maxOutputs(), client_->latencyFrames(setup.sampleRate),
                         BypassMixer::fadeFramesAt(setup.sampleRate), bypassed());
    previousInputs_ = setup.inputs;
    previousOutputs_ = setup.outputs;
    // NaN at first: the first reset always reports.
    if (!(setup.sampleRate == previousRate_))
        latencyOwed_.store(client_->latencyFrames(setup.sampleRate));
    previousRate_ = setup.sampleRate;
}

void AAXClient::reportOwedLatency()
{
    const int32_t frames = latencyOwed_.exchange(-1);
    if (frames < 0 || !controller_ || latencyReported_.exchange(frames) == frames)
        return;
    controller_->reportLatency(frames);
}

acf::Result AAXClient::wakeUp()
{
    reportOwedLatency();
    return success;
}

bool AAXClient::prepareForAnnouncedSetup()
{
    HostSetup setup;
    if (!readHostSetup(setup))
        return false; // the first audio callback resets
    const bool unchanged = setup.inputs == previousInputs_ && setup.outputs == previousOutputs_ &&
                           setup.sampleRate == previousRate_;
    if (!unchanged || needsReset_.load() != 0)
        resetFor(setup);
    needsReset_.exchange(0);
    reportOwedLatency();
    return true;
}

// --- Parameter identifiers --------------------------------------------------------------------------

acf::Result AAXClient::parameterIndexOf(const char* id, int32_t& index) const
{
    if (!id)
        return invalidParameterId;
    if (std::strcmp(id, bypassId) == 0) {
        index = -1;
        return success;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(id, &end, 10);
    if (errno == ERANGE || end == id || *end != '\0' || value < 0 || value >= client_->parameterCount())
        return invalidParameterId;
    index = static_cast<int32_t>(value);
    return success;
}

// --- Chunk -------------------------------------------------------------------------------------------

acf::Result AAXClient::stateChunkSize(uint32_t id, int32_t* size) const
{
    LazyMutexLock lock(stateLock_);
    if (!size)
        return nullObject;
    if (id != chunkId) {
        *size = 0;
        return invalidChunk;
    }
    *size = static_cast<int32_t>(saveStateChunk(client_->presetBank()).size());
    return success;
}

acf::Result AAXClient::copyStateChunk(uint32_t id, acf::ChunkRecord* record) const
{
    LazyMutexLock lock(stateLock_);
    if (id != chunkId || !record)
        return invalidChunk;
    const std::vector<uint8_t> state = saveStateChunk(client_->presetBank());
    // The host allocates the record from stateChunkSize and fills in the data size and the three
    // identity fields; version and name are ours. A record whose size says less than the state
    // (never filled in, or sized for something else) has no room for it and gets nothing.
    if (record->dataSize < 0 || static_cast<size_t>(record->dataSize) < state.size())
        return invalidChunk;
    record->dataSize = static_cast<int32_t>(state.size());
    record->version = 0;
    std::memset(record->name, 0, sizeof record->name);
    std::memcpy(acf::chunkData(record), state.data(), state.size());
    return success;
}

acf::Result AAXClient::applyStateChunk(uint32_t id, const acf::ChunkRecord* record)
{
    LazyMutexLock lock(stateLock_);
    if (id != chunkId || !record || record->dataSize < 0)
        return invalidChunk;
    try {
        loadStateChunk(client_->presetBank(),
                       {acf::chunkData(record), static_cast<size_t>(record->dataSize)});
    } catch (const ParseError&) {
        return invalidChunk; // the whole chunk is checked first: nothing has changed
    }
    return success;
}

acf::Result AAXClient::stateChunkMatches(const acf::ChunkRecord* record, uint8_t* matches) const
{
    LazyMutexLock lock(stateLock_);
    if (!matches)
        return nullObject;
    *matches = 0;
    if (!record || record->dataSize < 0)
        return success;
    const std::vector<uint8_t> state = saveStateChunk(client_->presetBank());
    *matches = static_cast<size_t>(record->dataSize) == state.size() &&
               std::memcmp(acf::chunkData(record), state.data(), state.size()) == 0;
    return success;
}

} // namespace norix
