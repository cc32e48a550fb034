// VST3Client: construction, interface lookup, reference counting, initialisation, buses,
// arrangements, processing set-up and activation.
#include "formats/vst3/vst3_client.h"

#include "formats/vst3/vst3_tables.h"
#include "formats/vst3/vst3_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace norix {

using namespace vst3;

namespace {

// Builds a speaker bitmask with one low bit per channel: 2 channels give (1 << 2) - 1 = 0b11. At
// 64 or more channels every bit is set, because shifting a 64-bit value by 64 or more is
// undefined.
SpeakerArrangement arrangementFor(int32_t channels)
{
    return channels >= 64 ? ~SpeakerArrangement{0} : (SpeakerArrangement{1} << channels) - 1;
}

// Audio buses get a full arrangement and the given channel count. Event buses get arrangement 0
// and one channel whatever is passed. Every bus is a main bus and starts active by default.
VST3Client::BusSlot makeBus(int32_t mediaType, int32_t direction, int32_t channels, const char* name)
{
    VST3Client::BusSlot bus;
    bus.arrangement = mediaType == kAudio ? arrangementFor(channels) : 0;
    bus.info.mediaType = mediaType;
    bus.info.direction = direction;
    bus.info.channelCount = mediaType == kAudio ? channels : 1;
    vst3text::widenToField(name, bus.info.name, kString128Units);
    bus.info.busType = kMain;
    bus.info.flags = kDefaultActive;
    return bus;
}

} // namespace

VST3Client* createVST3Client(std::unique_ptr<Client> client)
{
    return new VST3Client(std::move(client));
}

// Each interface slot gets its method table and this object, so every face leads back to one
// VST3Client. lastSetupRate_ starts as NaN, which equals nothing, so any set-up before
// attachToHost counts as a rate change.
VST3Client::VST3Client(std::unique_ptr<Client> client)
    : processor_(&vst3tables::processor, this),
      component_(&vst3tables::component, this),
      controller_(&vst3tables::controller, this),
      controller2_(&vst3tables::controller2, this),
      unitInfo_(&vst3tables::unitInfo, this),
      client_(std::move(client)),
      presetChoice_(std::make_shared<HostPresetChoice>(*client_)),
      lastSetupRate_(std::numeric_limits<float>::quiet_NaN())
{
    client_->setHostCommand(&hostCommand_);
    // With 0 or 1 presets this is 0, and with 5 presets it is 4; the selector's normalized values
    // are divided by it elsewhere.
    maxPresetIndex_ = std::max(presetCount() - 1, 0);
    // Channel buffers are sized to the client's largest counts once here, so later layout changes
    // never grow them.
    inputCopies_.resize(static_cast<size_t>(client_->maxInputs()));
    inputPointers_.resize(static_cast<size_t>(client_->maxInputs()));
    outputPointers_.resize(static_cast<size_t>(client_->maxOutputs()));
    // Room for two entries per host parameter. The predicate maps the queue's ID through
    // idFromHost first, because one host sends indices where IDs belong.
    automation_.reserve(static_cast<size_t>(hostParameterCount()) * 2,
                        [this](ParamID id) { return isSteppedParameter(idFromHost(id)); });
}

VST3Client::~VST3Client()
{
    // The notifier is stopped before anything it may call into is torn down.
    notifier_.stop();
    client_.reset(); // the client (and its editor) may still reach the host command
    // Drops the single reference taken in readHostName.
    if (hostApplication_)
        hostApplication_->vtbl->release(hostApplication_);
}

// All five faces share one reference count, so every successful lookup retains once. FUnknown
// resolves to the processor face and IPluginBase to the component face. On no match *obj is set to
// null and nothing is retained.
tresult VST3Client::findInterface(const char* iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    void* face = nullptr;
    if (IAudioProcessor_iid.matches(iid) || FUnknown_iid.matches(iid))
        face = &processor_.face;
    else if (IComponent_iid.matches(iid) || IPluginBase_iid.matches(iid))
        face = &component_.face;
    else if (IEditController_iid.matches(iid))
        face = &controller_.face;
    else if (IEditController2_iid.matches(iid))
        face = &controller2_.face;
    else if (IUnitInfo_iid.matches(iid))
        face = &unitInfo_.face;
    *obj = face;
    if (!face)
        return kNoInterface;
    retainRef();
    return kResultOk;
}

// The count is kept in a local, so returning it touches no member after delete.
uint32_t VST3Client::releaseRef()
{
    const uint32_t count = refCount_.release();
    if (count == 0)
        delete this;
    return count;
}

// --- Initialisation ---------------------------------------------------------------------------------

tresult VST3Client::attachToHost(FUnknown* context)
{
    // Re-reads the host name and rebuilds the buses on every initialize, dropping any layout
    // applied earlier.
    readHostName(context);
    buildBuses();
    // applyProcessSetup rejects every rate that is not positive, so no accepted rate can equal
    // -42. The first set-up after initialize therefore announces kLatencyChanged.
    lastSetupRate_ = -42.0f; // the next set-up always counts as a rate change
    presetChoice_->readBack(); // what a host queues before it hears of a switch, it read from here on
    // Hosts initialise the component and the controller, here one object: one notifier serves both.
    notifier_.start(context);
    return kResultOk;
}

void VST3Client::readHostName(FUnknown* context)
{
    void* found = nullptr;
    // Any result of a failed query is discarded, so only a pointer from a successful query is ever
    // released.
    if (!context || context->vtbl->queryInterface(context, IHostApplication_iid.data(), &found) != kResultOk)
        found = nullptr;
    // A previous reference is released before it is replaced, so initializing twice leaks nothing.
    if (hostApplication_)
        hostApplication_->vtbl->release(hostApplication_);
    hostApplication_ = static_cast<IHostApplication*>(found);
    if (!hostApplication_)
        return;
    String128 name{};
    // If getName fails, hostName_ and hostKind_ keep whatever an earlier initialize set.
    if (hostApplication_->vtbl->getName(hostApplication_, name) != kResultOk)
        return;
    hostName_.fill('\0');
    // At most 128 units are copied into a 129-char array, so the last char stays '\0'. Units above
    // 126 become '?' and capitals are lowered: "AB" becomes "ab".
    for (size_t i = 0; i < 128 && name[i] != 0; ++i) {
        const char16_t unit = name[i];
        const char ascii = unit > 126 ? '?' : static_cast<char>(unit);
        hostName_[i] = (ascii >= 'A' && ascii <= 'Z') ? static_cast<char>(ascii - 'A' + 'a') : ascii;
    }
    hostKind_ = hostKindFromName(hostName_.data());
    isVstHostHost_ = hostKind_ == HostKind::vsthost;
}

void VST3Client::buildBuses()
{
    // The lists are cleared first so a second initialize does not append duplicate buses. Each
    // list ends up with zero or one bus.
    audioInputBuses_.clear();
    audioOutputBuses_.clear();
    eventInputBuses_.clear();
    eventOutputBuses_.clear();
    const PluginDescription& description = client_->description();
    if (client_->maxInputs() > 0)
        audioInputBuses_.push_back(makeBus(kAudio, kInput, client_->maxInputs(), "Audio Input"));
    if (client_->maxOutputs() > 0)
        audioOutputBuses_.push_back(makeBus(kAudio, kOutput, client_->maxOutputs(), "Audio Output"));
    if (description.receivesMidi)
        eventInputBuses_.push_back(makeBus(kEvent, kInput, 1, "MIDI Input"));
    if (description.sendsMidi)
        eventOutputBuses_.push_back(makeBus(kEvent, kOutput, 1, "MIDI Output"));
}

tresult VST3Client::detachFromHost()
{
    notifier_.stop();
    if (hostApplication_)
        hostApplication_->vtbl->release(hostApplication_);
    // Nulled so that the destructor or a later initialize does not release the same host again.
    hostApplication_ = nullptr;
    return kResultOk;
}

// --- Buses ------------------------------------------------------------------------------------------

std::vector<VST3Client::BusSlot>* VST3Client::busList(int32_t mediaType, int32_t direction)
{
    // The const overload holds the selection once. This overload only runs on a non-const object,
    // so writing through the result is allowed.
    return const_cast<std::vector<BusSlot>*>(std::as_const(*this).busList(mediaType, direction));
}

const std::vector<VST3Client::BusSlot>* VST3Client::busList(int32_t mediaType, int32_t direction) const
{
    // Unknown directions or media types give null. countBuses turns that into 0 buses and
    // describeBus or enableBus into kInvalidArgument.
    if (direction != kInput && direction != kOutput)
        return nullptr;
    if (mediaType == kAudio)
        return direction == kInput ? &audioInputBuses_ : &audioOutputBuses_;
    if (mediaType == kEvent)
        return direction == kInput ? &eventInputBuses_ : &eventOutputBuses_;
    return nullptr;
}

int32_t VST3Client::countBuses(int32_t mediaType, int32_t direction) const
{
    const auto* buses = busList(mediaType, direction);
    return buses ? static_cast<int32_t>(buses->size()) : 0;
}

tresult VST3Client::describeBus(int32_t mediaType, int32_t direction, int32_t index, BusInfo* bus) const
{
    const auto* buses = busList(mediaType, direction);
    if (!buses || !bus)
        return kInvalidArgument;
    // Casting to unsigned makes a negative index huge, so -1 fails the same test as an index past
    // the end.
    if (static_cast<uint32_t>(index) >= buses->size())
        return kResultFalse;
    *bus = (*buses)[static_cast<size_t>(index)].info;
    return kResultOk;
}

tresult VST3Client::enableBus(int32_t mediaType, int32_t direction, int32_t index, bool state)
{
    auto* buses = busList(mediaType, direction);
    if (!buses)
        return kInvalidArgument;
    if (static_cast<uint32_t>(index) >= buses->size())
        return kResultFalse;
    (*buses)[static_cast<size_t>(index)].active = state;
    return kResultOk;
}

tresult VST3Client::applyBusLayout(const SpeakerArrangement* inputs, int32_t numIns, const SpeakerArrangement* outputs,
                                   int32_t numOuts)
{
    // A non-zero count needs a non-null array.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    // Asking for more buses than exist is refused before any array is read.
    if (static_cast<size_t>(numIns) > audioInputBuses_.size() || static_cast<size_t>(numOuts) > audioOutputBuses_.size())
        return kResultFalse;
    // Only a single-bus request contributes a channel count, namely the arrangement's set bits:
    // 0b11 gives 2. No bus gives 0 channels, which must then match a configuration with 0 inputs.
    const int32_t ins = numIns == 1 ? std::popcount(inputs[0]) : 0;
    const int32_t outs = numOuts == 1 ? std::popcount(outputs[0]) : 0;
    const auto configurations = client_->ioConfigurations();
    const bool offered = std::any_of(configurations.begin(), configurations.end(), [&](const IOConfiguration& io) {
        return io.numInputs == ins && io.numOutputs == outs;
    });
    // The pair must match one of the client's IO configurations exactly; otherwise nothing
    // changes.
    if (!offered)
        return kResultFalse;
    if (numIns == 1) {
        audioInputBuses_[0].arrangement = inputs[0];
        audioInputBuses_[0].info.channelCount = ins;
    }
    if (numOuts == 1) {
        audioOutputBuses_[0].arrangement = outputs[0];
        audioOutputBuses_[0].info.channelCount = outs;
    }
    return kResultOk;
}

tresult VST3Client::reportBusLayout(int32_t direction, int32_t index, SpeakerArrangement* arrangement) const
{
    const auto* buses = busList(kAudio, direction);
    // Unlike describeBus, a bad index here gives kInvalidArgument rather than kResultFalse.
    if (!buses || !arrangement || index < 0 || static_cast<size_t>(index) >= buses->size())
        return kInvalidArgument;
    *arrangement = (*buses)[static_cast<size_t>(index)].arrangement;
    return kResultOk;
}

// --- Processing set-up ------------------------------------------------------------------------------

tresult VST3Client::acceptsSampleWidth(int32_t symbolicSampleSize) const
{
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32_t VST3Client::latencyQuery() const
{
    // A negative latency from the client is reported as 0.
    return static_cast<uint32_t>(std::max(0, client_->latencyFrames(sampleRate_.load(std::memory_order_relaxed))));
}

uint32_t VST3Client::tailQuery() const
{
    // Adding 0.5 rounds to the nearest frame: 48000 Hz times a 1.5 s tail gives 72000.5, truncated
    // to 72000. NaN fails the test below and yields 0.
    const float samples = sampleRate_.load(std::memory_order_relaxed) * client_->tailSeconds() + 0.5f;
    if (!(samples > 0.0f))
        return 0;
    // At absurd rates the tail outgrows the count: the longest finite tail stands for it.
    return samples < 4294967040.0f ? static_cast<uint32_t>(samples) : std::numeric_limits<uint32_t>::max() - 1; // max() means infinite
}

tresult VST3Client::applyProcessSetup(const ProcessSetup* setup)
{
    if (!setup)
        return kInvalidArgument;
    // Every positive finite rate is taken: where the analysis can't serve it, the client passes the
    // audio through, delayed by the latency it reports. Rates are kept in single precision, so the
    // few beyond its range are held at its ends.
    if (!(setup->sampleRate > 0.0 && std::isfinite(setup->sampleRate)) || setup->maxSamplesPerBlock < 0)
        return kInvalidArgument; // a rate or size no audio can have changes nothing
    // Out-of-range rates are pinned to float's ends: 1e-50 becomes the smallest normal float
    // rather than 0.
    const float rate = static_cast<float>(std::clamp(setup->sampleRate, double(std::numeric_limits<float>::min()),
                                                     double(std::numeric_limits<float>::max())));
    const bool rateChanged = !(rate == lastSetupRate_);
    lastSetupRate_ = rate;
    // The new rate is stored before the handler is told, so a latency query made during
    // restartComponent already sees it.
    sampleRate_.store(rate);
    if (IComponentHandler* handler = componentHandler(); rateChanged && handler)
        handler->vtbl->restartComponent(handler, kLatencyChanged);
    // activate reads processRate_ and maxBlockSize_; until a set-up arrives the block size stays
    // -1.
    processRate_.store(rate);
    maxBlockSize_.store(setup->maxSamplesPerBlock);
    // Stored either way: a host that goes on at a rate the client refuses gets silence.
    return setup->symbolicSampleSize == kSample32 && client_->acceptsSampleRate(rate) ? kResultOk : kResultFalse;
}

int32_t VST3Client::activeChannels(const std::vector<BusSlot>& buses, int32_t limit) const
{
    // Only the first bus counts, clamped to 0..limit; an empty list gives 0.
    return buses.empty() ? 0 : std::clamp(buses[0].info.channelCount, 0, limit);
}

tresult VST3Client::activate(bool state)
{
    if (!state) {
        // Deactivating allocates and resets nothing; only the notifier hears of it.
        notifier_.activeChanged(false);
        return kResultOk;
    }
    // The one place the processing allocates: the host announced the set-up and no audio runs.
    const bool ready = prepareProcessing(processRate_.load(), maxBlockSize_.load(),
                                         activeChannels(audioInputBuses_, client_->maxInputs()),
                                         activeChannels(audioOutputBuses_, client_->maxOutputs()));
    // prepareProcessing has just reset the client, so a pending reset request is dropped.
    needsReset_.store(false);
    notifier_.activeChanged(ready);
    return ready ? kResultOk : kResultFalse;
}

tresult VST3Client::switchProcessing(bool state)
{
    // A fresh activation needs no second reset; a restart after audio ran clears the history.
    if (state && ranSinceReset_.load())
        needsReset_.store(true);
    return kResultOk;
}

void VST3Client::setViewFrame(IPlugFrame* frame, IPlugView* view)
{
    // Plain assignments: no reference is taken or released.
    plugFrame_ = frame;
    openView_ = view;
}

} // namespace norix
