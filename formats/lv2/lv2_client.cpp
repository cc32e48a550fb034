#include "formats/lv2/lv2_client.h"

#include "formats/lv2/lv2_own_urid_map.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

namespace norix {

namespace {

// The audio and UI threads share the port cache, the port pointers and the ports: never a lock.
static_assert(std::atomic<float>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free && std::atomic<float*>::is_always_lock_free &&
              std::atomic_ref<float>::is_always_lock_free);

// The editor's window embeds in the host's parent: an X11 window id on Linux, an HWND on Windows.
#ifdef _WIN32
constexpr WindowBackendKind editorBackend = WindowBackendKind::platformDefault;
#else
constexpr WindowBackendKind editorBackend = WindowBackendKind::x11EmbedWindowId;
#endif

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (; features && *features; ++features) {
        if ((*features)->URI && std::strcmp((*features)->URI, uri) == 0)
            return (*features)->data;
    }
    return nullptr;
}

} // namespace

LV2Client::LV2Client(int32_t configurationIndex, std::unique_ptr<Client> client)
    : client_(std::move(client)), configurationIndex_(configurationIndex)
{
    client_->setHostCommand(this);
    uiLock_.ensureCreated();
}

LV2Client::~LV2Client()
{
    // The client (and with it the editor) goes first: it may still reach its host command.
    client_.reset();
}

bool LV2Client::setupInstance(double sampleRate, const LV2_Feature* const* features)
{
    const auto configurations = client_->ioConfigurations();
    if (!client_->acceptsSampleRate(sampleRate) || configurationIndex_ < 0 ||
        static_cast<size_t>(configurationIndex_) >= configurations.size())
        return false;

    readHostFeatures(features);
    io_ = configurations[static_cast<size_t>(configurationIndex_)];
    sampleRate_ = static_cast<float>(sampleRate);

    const int32_t parameterCount = client_->parameterCount();
    parameterPortCount_ = static_cast<size_t>(parameterCount);
    parameterPorts_ = std::make_unique<std::atomic<float*>[]>(parameterPortCount_);
    editorGestures_.assign(static_cast<size_t>(parameterCount), 0);
    awaitedEchoes_.assign(static_cast<size_t>(parameterCount), std::numeric_limits<float>::quiet_NaN());
    echoTurnsLeft_.assign(static_cast<size_t>(parameterCount), echoFilterTurns);
    droppedValues_.assign(static_cast<size_t>(parameterCount), std::numeric_limits<float>::quiet_NaN());
    runsAtWrite_.assign(static_cast<size_t>(parameterCount), 0);
    portReturnsDue_.assign(static_cast<size_t>(parameterCount), 0);
    parameterCache_ = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(parameterCount));
    for (int32_t i = 0; i < parameterCount; ++i)
        parameterCache_[static_cast<size_t>(i)].store(static_cast<float>(client_->parameter(i).currentNormalized()),
                                                       std::memory_order_relaxed);
    inputPorts_.assign(static_cast<size_t>(io_.numInputs), nullptr);
    inputPointers_.assign(static_cast<size_t>(io_.numInputs), nullptr);
    outputPorts_.assign(static_cast<size_t>(io_.numOutputs), nullptr);
    outputPointers_.assign(static_cast<size_t>(io_.numOutputs), nullptr);
    inputScratch_.resize(static_cast<size_t>(io_.numInputs));
    outputScratch_.resize(static_cast<size_t>(io_.numOutputs));
    resizeScratchBuffers(maxFrames_);

    timeInfo_ = HostTimeInfo{120.0, 0, true};
    latencyFrames_ = io_.numOutputs > 0 ? client_->latencyFrames(sampleRate_) : 0;
    needsReset_ = true;
    return true;
}

void LV2Client::readHostFeatures(const LV2_Feature* const* features)
{
    maxFrames_ = defaultMaxFrames;
    sequenceCapacity_ = 0;
    const auto* hostMap = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    if (!hostMap || !hostMap->map) {
        // A host without a map (ecasound gives no features at all) sends no atoms we could read,
        // and its options would be keyed by numbers we cannot know: the plug-in runs with a map of
        // its own, used only here, and the defaults.
        Lv2OwnUridMap ownMap;
        urids_ = mapLv2Urids(ownMap.feature());
        return;
    }
    urids_ = mapLv2Urids(*hostMap);
    readOptions(static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options)), *hostMap);
}

void LV2Client::readOptions(const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    if (!options)
        return;
    const LV2_URID maxBlockLength = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID sequenceSize = map.map(map.handle, LV2_BUF_SIZE__sequenceSize);
    for (; options->key != 0; ++options) {
        if ((options->key != maxBlockLength && options->key != sequenceSize) || !options->value)
            continue;
        int64_t value = 0;
        if (options->type == urids_.atomInt && options->size >= sizeof(int32_t)) {
            int32_t narrow;
            std::memcpy(&narrow, options->value, sizeof narrow);
            value = narrow;
        } else if (options->type == urids_.atomLong && options->size >= sizeof(int64_t)) {
            std::memcpy(&value, options->value, sizeof value);
        }
        if (value <= 0)
            continue;
        if (options->key == sequenceSize) {
            sequenceCapacity_ = static_cast<uint32_t>(std::min<int64_t>(value, UINT32_MAX));
            continue;
        }
        // Longer runs than prepared for are processed in slices, so the scratch size only needs a
        // sensible bound, not the host's promise.
        maxFrames_ = static_cast<int32_t>(std::min<int64_t>(value, largestPreparedFrames));
    }
}

void LV2Client::resizeScratchBuffers(int32_t frames)
{
    for (auto& scratch : inputScratch_)
        scratch.assign(static_cast<size_t>(frames), 0.0f);
    for (auto& scratch : outputScratch_)
        scratch.resize(static_cast<size_t>(frames));
}

void LV2Client::bindPort(uint32_t index, void* buffer)
{
    auto take = [&index](size_t count) {
        if (index < count)
            return true;
        index -= static_cast<uint32_t>(count);
        return false;
    };
    if (take(parameterPortCount_))
        parameterPorts_[index].store(static_cast<float*>(buffer), std::memory_order_relaxed);
    else if (take(inputPorts_.size()))
        inputPorts_[index] = static_cast<const float*>(buffer);
    else if (take(outputPorts_.size()))
        outputPorts_[index] = static_cast<float*>(buffer);
    else if (!outputPorts_.empty() && take(1))
        latencyPort_ = static_cast<float*>(buffer);
    else if (index == 0)
        eventsInPort_ = static_cast<const LV2_Atom_Sequence*>(buffer);
    else if (index == 1)
        eventsOutPort_ = static_cast<LV2_Atom_Sequence*>(buffer);
}

void LV2Client::markActivated()
{
    // A host writes its control values (its saved state, a preset) into the ports before it
    // activates: the reset must prepare for those, not for whatever the parameters held before. An
    // idle turn of the UI taking ports at this moment stops at its next port; activation may wait.
    runUnderWay_.store(true, std::memory_order_seq_cst);
    while (uiTakingPorts_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    applyChangedPorts(resyncDue_);
    resyncDue_ = false;
    countRunThatReadPorts();
    runUnderWay_.store(false, std::memory_order_release);
    resetClient();
    // The rate is the instance's own, so its latency is known from here on: a host that reads
    // the port between activation and the first run finds it too.
    writeLatencyPort();
}

void LV2Client::writeLatencyPort()
{
    if (latencyPort_)
        *latencyPort_ = static_cast<float>(latencyFrames_);
}

void LV2Client::resetClient()
{
    // Also empties the MIDI queues before the next run's events go in.
    needsReset_ = false;
    client_->resetFromHost(sampleRate_, maxFrames_, io_.numInputs, io_.numOutputs);
}

void LV2Client::renderCycle(uint32_t frames)
{
    // A host always activates before it runs; one that doesn't gets its reset here. Nothing else
    // can change behind the plug-in's back: the rate is fixed per instance, and runs longer than
    // prepared for are sliced.
    if (needsReset_)
        markActivated();
    readEvents();
    readControlPorts();

    const bool sendsMidi = client_->description().sendsMidi;
    std::optional<Lv2MidiSequenceWriter> midiOut;
    if (sendsMidi && eventsOutPort_)
        midiOut.emplace(*eventsOutPort_, urids_, sequenceCapacity_);
    uint32_t done = 0;
    do {
        const auto slice = static_cast<int32_t>(std::min<uint32_t>(frames - done, static_cast<uint32_t>(maxFrames_)));
        if (sendsMidi)
            client_->beginOutgoingMidiBlock();
        renderSlice(static_cast<int32_t>(done), slice);
        if (midiOut) {
            for (MidiEvent event : client_->blockOutgoingMidi()) {
                event.offset += static_cast<int32_t>(done);
                midiOut->append(event); // events beyond the host's buffer are dropped
            }
        }
        done += static_cast<uint32_t>(slice);
    } while (done < frames);
    writeLatencyPort(); // also on a run of no frames, which hosts make to read it
    countRunThatReadPorts();
    runUnderWay_.store(false, std::memory_order_release);
}

void LV2Client::readEvents()
{
    if (!eventsInPort_)
        return;
    const bool receivesMidi = client_->description().receivesMidi;
    forEachSequenceEvent(*eventsInPort_, sequenceCapacity_, [&](int64_t frames, const LV2_Atom& body) {
        if (body.type == urids_.midiEvent) {
            if (receivesMidi) {
                if (auto event = midiEventFromAtom(frames, body, urids_))
                    client_->queueIncomingMidi(*event);
            }
            return;
        }
        applyTimePosition(body, urids_, timeInfo_);
    });
}

void LV2Client::readControlPorts()
{
    // Every run takes the ports itself: the host's values written before it are the ones it renders.
    // An idle turn of the UI still taking ports as it begins may store a value it read before the
    // host's last write, now or in a moment: this run and the next put every parameter back to its
    // port. A turn that begins later sees this run and stores nothing.
    runUnderWay_.store(true, std::memory_order_seq_cst);
    const bool uiWasTaking = uiTakingPorts_.load(std::memory_order_seq_cst);
    applyChangedPorts(uiWasTaking || resyncDue_);
    resyncDue_ = uiWasTaking;
}

void LV2Client::countRunThatReadPorts()
{
    // Counted once done, so that an idle turn that sees no new count while a run is under way still
    // finds the run's flag. Only the host's calls count, never two at once, so a plain increment;
    // the release publishes the cache with it.
    runsDone_.store(runsDone_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void LV2Client::applyChangedPorts(bool resync)
{
    // Runs every cycle over every port, of which almost none has moved: the unchanged value is
    // the short way, and the arrays are not read again after each parameter change. The host
    // writes the ports on a thread of its own: they are read as atomics.
    std::atomic<float*>* ports = parameterPorts_.get();
    std::atomic<float>* cache = parameterCache_.get();
    const size_t count = parameterPortCount_;
    for (size_t i = 0; i < count; ++i) {
        float* port = ports[i].load(std::memory_order_relaxed);
        if (!port)
            continue;
        const float value = std::atomic_ref<float>(*port).load(std::memory_order_relaxed);
        const float cached = cache[i].load(std::memory_order_relaxed);
        if (value == cached && !resync)
            continue; // the cache holds the last limited value: one within 0..1 has not changed
        if (!std::isfinite(value))
            continue; // a broken value from the host never reaches the parameter
        const float limited = std::clamp(value, 0.0f, 1.0f);
        if (limited != cached) {
            cache[i].store(limited, std::memory_order_relaxed);
            client_->applyHostParameterValue(static_cast<int32_t>(i), limited);
        } else if (resync) {
            resyncParameter(i, limited);
        }
    }
}

void LV2Client::resyncParameter(size_t index, float portValue)
{
    // Only a parameter that doesn't hold its port's value is stored again: listeners hear nothing
    // for the others.
    const Parameter& parameter = client_->parameter(static_cast<int32_t>(index));
    if (parameter.storedNormalizedFor(portValue) != parameter.currentNormalized())
        client_->applyHostParameterValue(static_cast<int32_t>(index), portValue);
}

void LV2Client::takePortsOfAStoppedHost()
{
    // While the host runs, its runs take the ports and a turn takes nothing. It is taken for stopped
    // once no run has come for longer than its cycle. A turn stores a port's value before its cache,
    // so that a store that lands after a run took the port leaves a cache the next run finds changed.
    const auto now = std::chrono::steady_clock::now();
    const uint32_t runs = runsDone_.load(std::memory_order_acquire);
    if (runs != runsAtLastIdle_) {
        runsAtLastIdle_ = runs;
        lastRunSeenAt_ = now;
    }
    if (now - lastRunSeenAt_ < hostStoppedAfter)
        return;
    uiTakingPorts_.store(true, std::memory_order_seq_cst);
    for (size_t i = 0; i < parameterPortCount_; ++i) {
        float* port = parameterPorts_[i].load(std::memory_order_relaxed);
        if (!port)
            continue;
        const float value = std::atomic_ref<float>(*port).load(std::memory_order_relaxed);
        const float cached = parameterCache_[i].load(std::memory_order_relaxed);
        if (value == cached || !std::isfinite(value))
            continue;
        if (runUnderWay_.load(std::memory_order_seq_cst))
            break; // the run takes them all
        const float limited = std::clamp(value, 0.0f, 1.0f);
        if (limited == cached)
            continue;
        client_->applyHostParameterValue(static_cast<int32_t>(i), limited);
        parameterCache_[i].store(limited, std::memory_order_relaxed);
    }
    uiTakingPorts_.store(false, std::memory_order_release);
}

bool LV2Client::overlapsAnOutput(const float* input, size_t frames) const
{
    const auto start = reinterpret_cast<uintptr_t>(input), bytes = frames * sizeof(float);
    for (const float* output : outputPointers_) {
        const auto outputStart = reinterpret_cast<uintptr_t>(output);
        if (start < outputStart + bytes && outputStart < start + bytes)
            return true;
    }
    return false;
}

void LV2Client::renderSlice(int32_t offset, int32_t frames)
{
    const auto count = static_cast<size_t>(frames);
    for (size_t j = 0; j < outputPorts_.size(); ++j)
        outputPointers_[j] = outputPorts_[j] ? outputPorts_[j] + offset : outputScratch_[j].data();
    // An input is read where the host put it unless it shares memory with an output (a host may
    // hand the same buffer as input and output): then it is copied first.
    for (size_t j = 0; j < inputPorts_.size(); ++j) {
        const float* in = inputPorts_[j] ? inputPorts_[j] + offset : nullptr;
        if (in && !overlapsAnOutput(in, count)) {
            inputPointers_[j] = in;
            continue;
        }
        float* scratch = inputScratch_[j].data();
        if (in)
            std::memcpy(scratch, in, count * sizeof(float));
        else
            std::memset(scratch, 0, count * sizeof(float));
        inputPointers_[j] = scratch;
    }
    client_->processFromHost(inputPointers_.data(), outputPointers_.data(), frames, timeInfo_, false);
    timeInfo_.timeInSamples += frames;
}

bool LV2Client::createEditorUI(LV2UI_Write_Function writeFunction, LV2UI_Controller controller,
                               LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    writeFunction_ = writeFunction;
    controller_ = controller;
    touchFeature_ = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
    resizeFeature_ = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (!widget)
        return true;

    IGraphics* editor = nullptr;
    void* window = nullptr;
    {
        LazyMutexLock lock(uiLock_);
        client_->ensureEditor();
        editor = client_->editor();
        if (editor)
            window = editor->openEditorWindow(parent, nullptr, client_.get(), editorBackend);
    }
    if (!window)
        return false;
    int32_t width = 0, height = 0;
    editor->editorSize(width, height);
    {
        LazyMutexLock lock(uiLock_);
        if (resizeFeature_ && resizeFeature_->ui_resize)
            resizeFeature_->ui_resize(resizeFeature_->handle, width, height);
    }
    *widget = window;
    return true;
}

void LV2Client::destroyEditorUI()
{
    {
        LazyMutexLock lock(uiLock_);
        if (IGraphics* editor = client_->editor())
            editor->closeEditorWindow();
    }
    endEditorWaits();
}

void LV2Client::endEditorWaits()
{
    // No idle turn ends a wait once the editor is gone: a write the host never took would hold the
    // plug-in at the editor's value for good. The next run takes every such port's value again.
    for (size_t i = 0; i < awaitedEchoes_.size(); ++i) {
        const bool waiting = editorGestures_[i] || !std::isnan(awaitedEchoes_[i]) || !std::isnan(droppedValues_[i]) ||
                             portReturnsDue_[i];
        if (!waiting)
            continue;
        editorGestures_[i] = 0;
        awaitedEchoes_[i] = std::numeric_limits<float>::quiet_NaN();
        droppedValues_[i] = std::numeric_limits<float>::quiet_NaN();
        portReturnsDue_[i] = 0;
        parameterCache_[i].store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    }
}

bool LV2Client::resizeEditorFromHost(int32_t width, int32_t height)
{
    LazyMutexLock lock(uiLock_);
    IGraphics* editor = client_->editor();
    if (!editor)
        return false;
    editor->nearestValidSize(width, height); // the editor only takes the sizes of its size rules
    return editor->resizeEditorWindow(width, height);
}

void LV2Client::idleEditorUI()
{
    takePortsOfAStoppedHost();
    ageEchoFilters();
    if (IGraphics* editor = client_->editor())
        editor->idleFromHost();
}

void LV2Client::uiPortEvent(uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    // Protocol 0 is the UI float protocol; parameters are ports 0..P-1.
    if (protocol != 0 || size != sizeof(float) || !buffer || port >= editorGestures_.size())
        return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    if (!std::isfinite(value))
        return; // the last good value stays, and nothing held back is forgotten for it
    portReturnsDue_[port] = 0; // the host's word is newer than what its port held
    // Hosts echo the editor's own writes, some of them a few idle turns late: such an echo of an
    // earlier step of a drag would pull the parameter back to where the drag was a moment ago. A
    // dropped value may also be the host's own change, though (its automation overriding the
    // drag), which the plug-in then runs at: the last one is kept until the wait ends.
    const float awaited = awaitedEchoes_[port];
    if (isStaleEcho(port, value)) {
        // The echo itself is the host's newest word, and says what the editor shows already.
        droppedValues_[port] = value == awaited ? std::numeric_limits<float>::quiet_NaN() : value;
        return;
    }
    droppedValues_[port] = std::numeric_limits<float>::quiet_NaN(); // this one is newer
    applyPortValue(port, value);
}

void LV2Client::applyPortValue(uint32_t port, float value)
{
    const auto index = static_cast<int32_t>(port);
    // An echo of the value in place changes nothing: storing the float would only round the
    // editor's double and make every listener and the audio thread look again.
    if (std::clamp(value, 0.0f, 1.0f) == static_cast<float>(client_->parameter(index).currentNormalized()))
        return;
    client_->applyHostParameterValue(index, value);
}

bool LV2Client::isStaleEcho(uint32_t port, float value)
{
    const float awaited = awaitedEchoes_[port];
    const bool editing = editorGestures_[port] != 0;
    if (std::isnan(awaited))
        return editing;
    if (value != awaited && (editing || echoTurnsLeft_[port] > 0))
        return true;
    // The echo of the last write is back (it changes nothing; a further write waits anew), or the
    // host never echoes: from here on, its events are its own changes.
    awaitedEchoes_[port] = std::numeric_limits<float>::quiet_NaN();
    return editing || value == awaited;
}

void LV2Client::ageEchoFilters()
{
    for (size_t i = 0; i < awaitedEchoes_.size(); ++i) {
        if (editorGestures_[i])
            continue;
        bool echoMissed = false;
        if (!std::isnan(awaitedEchoes_[i])) {
            if (echoTurnsLeft_[i] > 0 && --echoTurnsLeft_[i] > 0)
                continue;
            awaitedEchoes_[i] = std::numeric_limits<float>::quiet_NaN(); // no echo is coming any more
            echoMissed = true;
        }
        if (!applyDroppedValue(i) && echoMissed)
            portReturnsDue_[i] = 1;
        if (portReturnsDue_[i])
            returnToPortValue(i);
    }
}

bool LV2Client::applyDroppedValue(size_t port)
{
    // The host's last word while its values were held back: what its port, and so the plug-in,
    // now runs at.
    const float dropped = droppedValues_[port];
    if (std::isnan(dropped))
        return false;
    droppedValues_[port] = std::numeric_limits<float>::quiet_NaN();
    applyPortValue(static_cast<uint32_t>(port), dropped);
    return true;
}

void LV2Client::returnToPortValue(size_t port)
{
    // A host that took the write has it in the port by the second run after it (the first may have
    // read its ports before the write); one that holds its port (automation playback) never does,
    // and the run only applies a port value that changes: the plug-in would run at the editor's
    // value while the host shows and saves its own. A host that doesn't run yet is waited for.
    if (runsDone_.load(std::memory_order_acquire) - runsAtWrite_[port] < 2)
        return;
    portReturnsDue_[port] = 0;
    applyPortValue(static_cast<uint32_t>(port), parameterCache_[port].load(std::memory_order_relaxed));
}

void LV2Client::touch(int32_t parameterIndex, bool grabbed)
{
    if (touchFeature_ && touchFeature_->touch && parameterIndex >= 0)
        touchFeature_->touch(touchFeature_->handle, static_cast<uint32_t>(parameterIndex), grabbed);
}

void LV2Client::hostEditBegin(int32_t parameterIndex)
{
    markEditorGesture(parameterIndex, true);
    touch(parameterIndex, true);
}

void LV2Client::hostEditEnd(int32_t parameterIndex)
{
    markEditorGesture(parameterIndex, false);
    touch(parameterIndex, false);
}

void LV2Client::markEditorGesture(int32_t parameterIndex, bool open)
{
    if (parameterIndex < 0 || static_cast<size_t>(parameterIndex) >= editorGestures_.size())
        return;
    const auto i = static_cast<size_t>(parameterIndex);
    editorGestures_[i] = open ? 1 : 0;
    echoTurnsLeft_[i] = echoFilterTurns; // counted from the end of the edit
}

void LV2Client::hostAutomate(int32_t parameterIndex, float normalized)
{
    // Parameters are ports 0..P-1; protocol 0 is the UI float protocol. Before any UI exists there
    // is nobody to tell.
    if (!writeFunction_ || parameterIndex < 0 || parameterIndex >= client_->parameterCount())
        return;
    const auto i = static_cast<size_t>(parameterIndex);
    if (!std::isnan(normalized)) {
        awaitedEchoes_[i] = normalized;
        echoTurnsLeft_[i] = echoFilterTurns;
        droppedValues_[i] = std::numeric_limits<float>::quiet_NaN(); // the editor's write is newer
        portReturnsDue_[i] = 0;
        runsAtWrite_[i] = runsDone_.load(std::memory_order_relaxed);
    }
    writeFunction_(controller_, static_cast<uint32_t>(parameterIndex), sizeof(float), 0, &normalized);
}

bool LV2Client::hostResizeRequest(int32_t width, int32_t height)
{
    if (!resizeFeature_ || !resizeFeature_->ui_resize)
        return false;
    return resizeFeature_->ui_resize(resizeFeature_->handle, width, height) == 0;
}

HostKind LV2Client::hostApplicationKind()
{
    return HostKind::unknown; // LV2 gives a plug-in no way to name its host
}

} // namespace norix
