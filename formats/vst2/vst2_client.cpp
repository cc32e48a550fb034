#include "formats/vst2/vst2_client.h"

#include "formats/vst2/vst2_entry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace norix {

namespace {

int32_t fourCharCodeBigEndian(const FourCharCode& code)
{
    uint32_t id = 0;
    for (char c : code)
        id = id << 8 | static_cast<uint8_t>(c);
    return static_cast<int32_t>(id);
}

Vst2Setup initialSetup(const Client& client)
{
    Vst2Setup setup;
    setup.hostInputs = client.maxInputs();
    setup.hostOutputs = client.maxOutputs();
    const IOConfiguration legal = chooseLegalConfiguration(client.ioConfigurations(), setup.hostInputs, setup.hostOutputs);
    setup.legalInputs = legal.numInputs;
    setup.legalOutputs = legal.numOutputs;
    return setup;
}

} // namespace

IOConfiguration chooseLegalConfiguration(std::span<const IOConfiguration> configurations, int32_t hostInputs,
                                         int32_t hostOutputs)
{
    IOConfiguration best{hostInputs, hostOutputs};
    int64_t bestScore = -10000;
    for (const IOConfiguration& c : configurations) {
        const int64_t score = (c.numInputs == hostInputs ? 2000 : int64_t{c.numInputs} - hostInputs) +
                              (c.numOutputs == hostOutputs ? 1000 : int64_t{c.numOutputs} - hostOutputs);
        if (score > bestScore) {
            bestScore = score;
            best = c;
        }
    }
    return best;
}

VST2Client::VST2Client(std::unique_ptr<Client> client, vst2::HostCallback hostCallback, bool offerEditor)
    : hostCommand_(hostCallback, &effect_),
      client_(std::move(client)),
      parameterCount_(client_->parameterCount()),
      setupMailbox_(initialSetup(*client_)),
      valuesBeforeSwitch_(std::make_unique<float[]>(static_cast<size_t>(parameterCount_))),
      untold_(parameterCount_)
{
    stateLock_.ensureCreated();
    editorLock_.ensureCreated();
    fillEffectRecord(offerEditor);
    inputBuffers_.resize(static_cast<size_t>(client_->maxInputs()));
    outputBuffers_.resize(static_cast<size_t>(client_->maxOutputs()));
    inputPointers_.resize(inputBuffers_.size());
    outputPointers_.resize(outputBuffers_.size());
    client_->setHostCommand(&hostCommand_);
    if (client_->description().receivesMidi)
        hostCommand_.callHost(vst2::audioMasterWantMidi, 0, 1);
}

VST2Client::~VST2Client()
{
    // The client (and with it the editor) goes first: it may still reach its host command.
    client_.reset();
}

void VST2Client::fillEffectRecord(bool offerEditor)
{
    const PluginDescription& d = client_->description();
    effect_.magic = vst2::kEffectMagic;
    effect_.numPrograms = client_->presetBank().presetCount();
    effect_.numParams = parameterCount_;
    effect_.numInputs = client_->maxInputs();
    effect_.numOutputs = client_->maxOutputs();
    effect_.flags = vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks | vst2::effFlagsCanDoubleReplacing;
    if (offerEditor && d.hasEditor)
        effect_.flags |= vst2::effFlagsHasEditor;
    if (d.isSynth)
        effect_.flags |= vst2::effFlagsIsSynth;
    effect_.initialDelay = client_->latencyFrames(Vst2Setup{}.sampleRate);
    effect_.ioRatio = 1.0f;
    effect_.object = this;
    effect_.uniqueID = fourCharCodeBigEndian(d.pluginCode);
    // One byte per part, as hosts decode it: 1.0.1 is 0x10001, which Audacity shows as "1.0.1" (it
    // showed the decimal 1010 as "3.242"). effGetVendorVersion answers the same.
    effect_.version = static_cast<int32_t>(d.packedVersion());
    installVst2EntryPoints(effect_);
}

bool VST2Client::setSampleRate(float sampleRate)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate))
        return false;
    Vst2Setup setup = setupMailbox_.current();
    setup.sampleRate = sampleRate;
    setupMailbox_.post(setup);
    if (reportLatencyAt(sampleRate) && hostRuns_.load(std::memory_order_acquire))
        latencyChangeOwed_.store(true, std::memory_order_release);
    return true;
}

bool VST2Client::reportLatencyAt(float sampleRate)
{
    // The host reads the record's field on any of its threads.
    const int32_t frames = client_->latencyFrames(sampleRate);
    return std::atomic_ref<int32_t>(effect_.initialDelay).exchange(frames, std::memory_order_acq_rel) != frames;
}

void VST2Client::tellLatencyChange()
{
    if (latencyChangeOwed_.exchange(false, std::memory_order_acq_rel))
        hostCommand_.callHost(vst2::audioMasterIOChanged);
}

bool VST2Client::setBlockSize(intptr_t blockSize)
{
    if (blockSize < 0)
        return false;
    Vst2Setup setup = setupMailbox_.current();
    setup.blockSize = static_cast<int32_t>(std::min<intptr_t>(blockSize, INT32_MAX));
    setupMailbox_.post(setup);
    return true;
}

bool VST2Client::setHostChannels(int32_t inputs, int32_t outputs)
{
    const IOConfiguration legal = chooseLegalConfiguration(client_->ioConfigurations(), inputs, outputs);
    Vst2Setup setup = setupMailbox_.current();
    setup.hostInputs = inputs;
    setup.hostOutputs = outputs;
    setup.legalInputs = legal.numInputs;
    setup.legalOutputs = legal.numOutputs;
    setupMailbox_.post(setup);
    return legal.numInputs == inputs && legal.numOutputs == outputs;
}

void VST2Client::applySetup(const Vst2Setup& setup, uint32_t generation)
{
    // A failed reset (out of memory, or a rate the plug-in refuses) leaves the engine unprepared:
    // silence until the next activation or set-up change, never a retry on every block.
    prepared_ = false;
    resetAttempted_ = true;
    appliedGeneration_ = generation;
    applied_ = setup;
    applied_.legalInputs = std::clamp(setup.legalInputs, 0, client_->maxInputs());
    applied_.legalOutputs = std::clamp(setup.legalOutputs, 0, client_->maxOutputs());
    applied_.hostInputs = std::clamp(setup.hostInputs, 0, effect_.numInputs);
    applied_.hostOutputs = std::clamp(setup.hostOutputs, 0, effect_.numOutputs);
    // The client never renders more than its own chunk limit at once, so the buffers need no more
    // than that; longer host blocks are processed in slices.
    const int32_t limit = client_->maxFramesPerCall() > 0 ? client_->maxFramesPerCall() : largestPreparedFrames;
    preparedFrames_ = std::min(setup.blockSize > 0 ? setup.blockSize : defaultPreparedFrames, limit);
    try {
        const auto frames = static_cast<size_t>(preparedFrames_);
        for (auto& buffer : inputBuffers_)
            buffer.assign(frames, 0.0f);
        for (auto& buffer : outputBuffers_)
            buffer.assign(frames, 0.0f);
        zeroBuffer_.assign(frames, 0.0f);
    } catch (const std::bad_alloc&) {
        return;
    }
    prepared_ = client_->resetFromHost(setup.sampleRate, preparedFrames_, applied_.legalInputs, applied_.legalOutputs);
}

bool VST2Client::prepareForAudio()
{
    if (!resetAttempted_ || setupMailbox_.generation() != appliedGeneration_) {
        // The host changed the set-up without switching processing off and on (or never switched
        // it on): apply it here. When a host thread is writing it right now, try again next block.
        Vst2Setup setup;
        uint32_t generation = 0;
        if (setupMailbox_.tryTake(setup, generation))
            applySetup(setup, generation);
    }
    return prepared_;
}

void VST2Client::queueHostEvents(const vst2::VstEvents& events)
{
    if (!client_->description().receivesMidi)
        return;
    // The record declares two entries but really holds numEvents of them.
    const auto* list = reinterpret_cast<vst2::VstEvent* const*>(reinterpret_cast<const std::byte*>(&events) +
                                                                offsetof(vst2::VstEvents, events));
    const int32_t count = std::min(events.numEvents, maxEventsPerList);
    for (int32_t i = 0; i < count; ++i) {
        const vst2::VstEvent* event = list[i];
        if (!event || event->type != vst2::kVstMidiType)
            continue;
        const auto& midi = *reinterpret_cast<const vst2::VstMidiEvent*>(event);
        MidiEvent message;
        message.offset = std::max(midi.deltaFrames, 0);
        message.status = static_cast<uint8_t>(midi.midiData[0]);
        message.data1 = static_cast<uint8_t>(midi.midiData[1]);
        message.data2 = static_cast<uint8_t>(midi.midiData[2]);
        hostEvents_.tryPush(message); // a full ring drops the event; nobody waits
    }
}

void VST2Client::drainHostEvents()
{
    MidiEvent event;
    while (hostEvents_.tryPop(event))
        client_->queueIncomingMidi(event);
}

void VST2Client::selectProgram(int32_t index)
{
    pendingProgram_.store(index, std::memory_order_release);
    applyPendingProgram();
}

int32_t VST2Client::chosenProgram() const
{
    const int32_t chosen = pendingProgram_.load(std::memory_order_acquire);
    return chosen >= 0 ? chosen : client_->presetBank().currentIndex();
}

void VST2Client::switchToChosenProgram()
{
    if (const std::optional<SwitchMade> made = switchHoldingBank(); made && made->changed)
        untold_.owe(made->generation);
}

void VST2Client::restoreState(const StateChunkContents& state)
{
    // Forgotten before the values change: a tell in progress elsewhere that checks its generation
    // from here on drops what it read before; one that reads from here on finds nothing marked; a
    // tell owed before, or by a tell that finds the bank busy with this restore, is dropped.
    untold_.forget();
    applyStateChunk(client_->presetBank(), state);
    // Every value, not only those that changed here: what a dropped tell read, or a switch left
    // untold, may be what the host last heard of a value the state leaves as it was.
    for (int32_t i = 0; i < parameterCount_; ++i)
        untold_.mark(i);
    untold_.owe(untold_.generation());
}

void VST2Client::applyPendingProgram()
{
    std::optional<uint32_t> tellIn = takeOwedTell();
    while (const std::optional<SwitchMade> made = switchIfBankFree())
        if (made->changed)
            tellIn = made->generation;
    if (tellIn)
        tellHostOfChangedValues(*tellIn);
}

std::optional<uint32_t> VST2Client::takeOwedTell()
{
    if (!untold_.isOwed())
        return std::nullopt;
    // Only once the state call that owes it has given the bank back: a state it loads after its
    // switch takes the switch back (restoreState), display update and all.
    const BankAccess access = client_->presetBank().tryAccess();
    if (!access || !untold_.takeOwed())
        return std::nullopt;
    return untold_.generation();
}

std::optional<VST2Client::SwitchMade> VST2Client::switchIfBankFree()
{
    if (pendingProgram_.load(std::memory_order_acquire) < 0)
        return std::nullopt;
    // Another thread holds the bank: a switch there mostly finds this choice once it gives the bank
    // back; else the next state call or process call switches.
    const BankAccess access = client_->presetBank().tryAccess();
    if (!access)
        return std::nullopt;
    return switchHoldingBank();
}

std::optional<VST2Client::SwitchMade> VST2Client::switchHoldingBank()
{
    int32_t index = pendingProgram_.load(std::memory_order_acquire);
    if (index < 0)
        return std::nullopt; // another thread switched first
    for (int32_t i = 0; i < parameterCount_; ++i)
        valuesBeforeSwitch_[static_cast<size_t>(i)] = getParameter(i);
    // The host's choice of the program already running changes nothing to tell it of.
    bool changed = index != client_->presetBank().currentIndex();
    client_->presetBank().selectPreset(index);
    // effGetProgram read the chosen index until the bank's own said the same; a program chosen
    // meanwhile stays chosen.
    pendingProgram_.compare_exchange_strong(index, -1, std::memory_order_acq_rel);
    for (int32_t i = 0; i < parameterCount_; ++i)
        if (getParameter(i) != valuesBeforeSwitch_[static_cast<size_t>(i)]) {
            untold_.mark(i);
            changed = true;
        }
    return SwitchMade{changed, untold_.generation()};
}

void VST2Client::tellHostOfChangedValues(uint32_t generation)
{
    // The tell protocol (vst2_client.h). Hosts answer automation by calling back (setParameter,
    // program names, chunks, another switch), some from other threads: the host is called with the
    // bank given back. Each value goes to the host once, by whichever tell claims it first.
    for (int32_t i = 0; i < parameterCount_; ++i) {
        if (!untold_.isMarked(i))
            continue; // a mark made after this look belongs to a switch that tells it itself
        reachTellStage(TellStage::checked, i);
        float value = 0.0f;
        uint32_t readIn = 0;
        {
            const BankAccess bank = client_->presetBank().tryAccess();
            if (!bank) {
                // A state call or another switch's tell holds it: the next process call or
                // program change tells the rest, unless a restore forgets it first.
                untold_.owe(generation);
                return;
            }
            if (!untold_.claim(i))
                continue; // another tell has it
            reachTellStage(TellStage::claimed, i);
            value = getParameter(i);
            readIn = untold_.generation();
        }
        reachTellStage(TellStage::valueRead, i);
        if (!untold_.isCurrent(readIn))
            continue; // a state was restored since the read: the value is no longer the host's
        hostCommand_.callHost(vst2::audioMasterAutomate, i, 0, nullptr, value);
        if (!untold_.isCurrent(readIn)) {
            // A restore came alongside the call and may have told its value first: told again.
            untold_.mark(i);
            untold_.owe(untold_.generation());
        }
    }
    // A state restored since the switch asks for the display itself, once its values are told.
    if (untold_.isCurrent(generation))
        hostCommand_.callHost(vst2::audioMasterUpdateDisplay);
}

void VST2Client::reachTellStage(TellStage stage, int32_t index)
{
    if (TellSeam* seam = tellSeam_.load(std::memory_order_acquire))
        seam->reached(stage, index);
}

void VST2Client::setParameter(int32_t index, float value)
{
    if (index >= 0 && index < parameterCount_)
        client_->applyHostParameterValue(index, value);
}

float VST2Client::getParameter(int32_t index)
{
    if (index < 0 || index >= parameterCount_)
        return 0.0f;
    return static_cast<float>(client_->parameter(index).hostNormalizedValue());
}

} // namespace norix
