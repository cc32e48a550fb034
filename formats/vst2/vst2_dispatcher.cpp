// The VST2 opcode dispatcher: one small function per opcode, found through a table.
#include "client/state_chunk.h"
#include "core/errors.h"
#include "core/text_copy.h"
#include "formats/vst2/vst2_client.h"
#include "formats/vst2/vst2_entry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace norix {

namespace {

struct Call {
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
};

using Handler = intptr_t (*)(VST2Client&, const Call&);

// The editor's window embeds in the host's parent: an X11 window id on Linux, an HWND on Windows.
#ifdef _WIN32
constexpr WindowBackendKind editorBackend = WindowBackendKind::platformDefault;
#else
constexpr WindowBackendKind editorBackend = WindowBackendKind::x11EmbedWindowId;
#endif

// A state chunk this large holds far more parameters than any plug-in of ours has.
constexpr intptr_t largestChunkBytes = intptr_t{1} << 20;
// Texts the host hands in are read up to their zero or this many characters.
constexpr size_t longestHostText = 255;

// Copies min(text length, limit - 1) characters and a zero byte.
void copyText(void* destination, std::string_view text, size_t limit)
{
    copyTextTruncated(text, static_cast<char*>(destination), limit);
}

std::string_view hostText(const void* text, size_t limit = longestHostText)
{
    const auto* characters = static_cast<const char*>(text);
    size_t length = 0;
    while (length < limit && characters[length] != 0)
        ++length;
    return {characters, length};
}

bool validParameter(VST2Client& vst, int32_t index)
{
    return index >= 0 && index < vst.client().parameterCount();
}

bool validPreset(VST2Client& vst, intptr_t index)
{
    return index >= 0 && index < vst.client().presetBank().presetCount();
}

// The bank for a state call, switched first to a program the host chose while it was busy: every
// call after effSetProgram works on that program.
BankAccess bankForStateCall(VST2Client& vst)
{
    BankAccess bank = vst.client().presetBank().waitForAccess();
    vst.switchToChosenProgram();
    return bank;
}

// --- Programs ----------------------------------------------------------------------------------

intptr_t setProgram(VST2Client& vst, const Call& call)
{
    if (validPreset(vst, call.value))
        vst.selectProgram(static_cast<int32_t>(call.value));
    return 0;
}

intptr_t getProgram(VST2Client& vst, const Call&)
{
    return vst.chosenProgram();
}

intptr_t setProgramName(VST2Client& vst, const Call& call)
{
    LazyMutexLock lock(vst.stateLock());
    const BankAccess bank = bankForStateCall(vst);
    Preset* preset = vst.client().presetBank().currentPreset();
    if (call.ptr && preset)
        preset->rename(hostText(call.ptr, vst2::kVstMaxProgNameLen - 1));
    return 0;
}

intptr_t getProgramName(VST2Client& vst, const Call& call)
{
    LazyMutexLock lock(vst.stateLock());
    const BankAccess bank = bankForStateCall(vst);
    const Preset* preset = vst.client().presetBank().currentPreset();
    if (call.ptr && preset)
        copyText(call.ptr, preset->name(), vst2::kVstMaxProgNameLen);
    return 0;
}

intptr_t getProgramNameIndexed(VST2Client& vst, const Call& call)
{
    if (!call.ptr || !validPreset(vst, call.index))
        return 0;
    LazyMutexLock lock(vst.stateLock());
    const BankAccess bank = vst.client().presetBank().waitForAccess();
    const std::string_view name = vst.client().presetBank().preset(call.index).name();
    copyText(call.ptr, name, vst2::kVstMaxProgNameLen);
    return name.empty() ? 0 : 1;
}

// --- Parameters --------------------------------------------------------------------------------

intptr_t getParamLabel(VST2Client& vst, const Call& call)
{
    if (call.ptr)
        copyText(call.ptr, validParameter(vst, call.index) ? vst.client().parameter(call.index).unitLabel() : "",
                 vst2::kVstMaxParamStrLen);
    return 0;
}

intptr_t getParamDisplay(VST2Client& vst, const Call& call)
{
    if (!call.ptr)
        return 0;
    if (validParameter(vst, call.index))
        vst.client().parameter(call.index).formatCurrentForHost(static_cast<char*>(call.ptr), vst2::kVstMaxParamStrLen);
    else
        copyText(call.ptr, "", vst2::kVstMaxParamStrLen);
    return 0;
}

intptr_t getParamName(VST2Client& vst, const Call& call)
{
    // Hosts give names more room than the 8 bytes of the other parameter texts (Ardour 7 passes
    // 128 bytes, Audacity 3.2 256): the full name, which keeps every parameter apart.
    if (call.ptr)
        copyText(call.ptr, validParameter(vst, call.index) ? vst.client().parameter(call.index).displayName() : "",
                 vst2::kVstMaxEffectNameLen);
    return 0;
}

// Names only: the label is the full name, the 8-byte short label the short one. No flag is set, so
// hosts keep the plain 0..1 range and steps they use without this record.
intptr_t getParameterProperties(VST2Client& vst, const Call& call)
{
    if (!call.ptr || !validParameter(vst, call.index))
        return 0;
    auto& properties = *static_cast<vst2::VstParameterProperties*>(call.ptr);
    properties = vst2::VstParameterProperties{};
    const Parameter& parameter = vst.client().parameter(call.index);
    copyText(properties.label, parameter.displayName(), sizeof properties.label);
    copyText(properties.shortLabel, parameter.shortName(), sizeof properties.shortLabel);
    return 1;
}

intptr_t canBeAutomated(VST2Client& vst, const Call& call)
{
    return validParameter(vst, call.index) && vst.client().parameter(call.index).isHostAutomatable() ? 1 : 0;
}

// The text is a normalised value. Text that is no finite number changes nothing and answers 0.
intptr_t string2Parameter(VST2Client& vst, const Call& call)
{
    if (!call.ptr || !validParameter(vst, call.index))
        return 0;
    std::string_view text = hostText(call.ptr, 63);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data())
        return 0;
    // "nan" and "inf" read as numbers, but the parameter refuses them: the host hears so.
    return vst.client().applyHostParameterValue(call.index, static_cast<float>(value)) ? 1 : 0;
}

// --- Set-up ------------------------------------------------------------------------------------

intptr_t setSampleRate(VST2Client& vst, const Call& call)
{
    vst.setSampleRate(call.opt);
    return 0;
}

// The result means nothing to VST 2.4 hosts; a refused size must not read as success.
intptr_t setBlockSize(VST2Client& vst, const Call& call)
{
    vst.setBlockSize(call.value);
    return 0;
}

intptr_t mainsChanged(VST2Client& vst, const Call& call)
{
    vst.setProcessing(call.value != 0);
    return 0;
}

// 1 when the plug-in processes the arrangement as given, 0 when it refuses or adapts it.
intptr_t setSpeakerArrangement(VST2Client& vst, const Call& call)
{
    const auto* inputs = reinterpret_cast<const vst2::VstSpeakerArrangementHead*>(call.value);
    const auto* outputs = static_cast<const vst2::VstSpeakerArrangementHead*>(call.ptr);
    if (!inputs || !outputs || inputs->numChannels < 0 || outputs->numChannels < 0)
        return 0;
    return vst.setHostChannels(inputs->numChannels, outputs->numChannels) ? 1 : 0;
}

// --- State -------------------------------------------------------------------------------------

intptr_t getChunk(VST2Client& vst, const Call& call)
{
    if (!call.ptr)
        return 0;
    LazyMutexLock lock(vst.stateLock());
    const BankAccess bank = bankForStateCall(vst);
    vst.lastChunk() = saveStateChunk(vst.client().presetBank());
    *static_cast<void**>(call.ptr) = vst.lastChunk().data();
    return static_cast<intptr_t>(vst.lastChunk().size());
}

// Reads and applies the host's chunk under the state lock; false when it is refused.
bool restoreChunk(VST2Client& vst, const Call& call)
{
    LazyMutexLock lock(vst.stateLock());
    const BankAccess bank = bankForStateCall(vst);
    StateChunkContents state;
    try {
        state = readStateChunk(vst.client().presetBank(),
                               {static_cast<const uint8_t*>(call.ptr), static_cast<size_t>(call.value)});
    } catch (const ParseError&) {
        return false;
    }
    vst.restoreState(state);
    return true;
}

// Whether the host marks the chunk as bank or program is ignored: both carry the whole state.
intptr_t setChunk(VST2Client& vst, const Call& call)
{
    if (!call.ptr || call.value <= 0 || call.value > largestChunkBytes)
        return 0;
    if (!restoreChunk(vst, call))
        return 0; // checked before anything was applied: nothing changed, untold values stay owed
    // The host hears every restored value once its call no longer holds the state.
    vst.tellOwedValues();
    return 1;
}

// --- Events and capabilities -------------------------------------------------------------------

intptr_t processEvents(VST2Client& vst, const Call& call)
{
    if (!call.ptr)
        return 0;
    const auto& events = *static_cast<const vst2::VstEvents*>(call.ptr);
    if (events.numEvents > 0)
        vst.queueHostEvents(events);
    return 1;
}

intptr_t canDo(VST2Client& vst, const Call& call)
{
    if (!call.ptr)
        return 0;
    const std::string_view text = hostText(call.ptr);
    const PluginDescription& d = vst.client().description();
    if (text == "receiveVstTimeInfo")
        return 1;
    if (d.sendsMidi && (text == "sendVstEvents" || text == "sendVstMidiEvent" || text == "sendVstMidiEvents"))
        return 1;
    if (d.receivesMidi &&
        (text == "receiveVstEvents" || text == "receiveVstMidiEvent" || text == "receiveVstMidiEvents"))
        return 1;
    return 0;
}

intptr_t pinProperties(const Call& call, int32_t channels, const char* prefix)
{
    if (!call.ptr || call.index < 0 || call.index >= channels)
        return 0;
    auto& pin = *static_cast<vst2::VstPinProperties*>(call.ptr);
    pin = {};
    pin.flags = vst2::kVstPinIsActive | (call.index % 2 == 0 ? vst2::kVstPinIsStereo : 0);
    std::snprintf(pin.label, sizeof pin.label, "%s %d", prefix, static_cast<int>(call.index));
    return 1;
}

intptr_t getInputProperties(VST2Client& vst, const Call& call)
{
    return pinProperties(call, vst.client().maxInputs(), "Input");
}

intptr_t getOutputProperties(VST2Client& vst, const Call& call)
{
    return pinProperties(call, vst.client().maxOutputs(), "Output");
}

intptr_t getPlugCategory(VST2Client& vst, const Call&)
{
    return vst.client().description().isSynth ? vst2::kPlugCategSynth : vst2::kPlugCategEffect;
}

intptr_t identify(VST2Client&, const Call&)
{
    return vst2::kEffectIdentify;
}

// The version as the record holds it, a byte per part (1.0.1 is 0x10001): hosts that show a
// version read one or the other (MusE this one, Audacity either, the same way).
intptr_t getVendorVersion(VST2Client& vst, const Call&)
{
    return vst.effect().version;
}

intptr_t getVstVersion(VST2Client&, const Call&)
{
    return vst2::kVstVersion;
}

// --- Names -------------------------------------------------------------------------------------

intptr_t getEffectName(VST2Client& vst, const Call& call)
{
    if (!call.ptr)
        return 0;
    copyText(call.ptr, vst.client().description().pluginName, vst2::kVstMaxEffectNameLen);
    return 1;
}

intptr_t getVendorString(VST2Client& vst, const Call& call)
{
    if (!call.ptr)
        return 0;
    copyText(call.ptr, vst.client().description().vendorName, vst2::kVstMaxVendorStrLen);
    return 1;
}

intptr_t getProductString(VST2Client& vst, const Call& call)
{
    if (!call.ptr)
        return 0;
    const PluginDescription& d = vst.client().description();
    auto* text = static_cast<char*>(call.ptr);
    std::snprintf(text, vst2::kVstMaxProductStrLen, "%.*s %.*s", static_cast<int>(d.vendorName.size()),
                  d.vendorName.data(), static_cast<int>(d.pluginName.size()), d.pluginName.data());
    text[vst2::kVstMaxProductStrLen - 1] = 0;
    return 1;
}

// --- Editor ------------------------------------------------------------------------------------

IGraphics* ensureEditor(VST2Client& vst)
{
    vst.client().ensureEditor();
    return vst.client().editor();
}

intptr_t editGetRect(VST2Client& vst, const Call& call)
{
    if (!call.ptr || !vst.offersEditor())
        return 0;
    LazyMutexLock lock(vst.editorLock());
    IGraphics* editor = ensureEditor(vst);
    if (!editor)
        return 0;
    int32_t width = 0, height = 0;
    editor->editorSize(width, height);
    vst.editorRect() = {0, 0, static_cast<int16_t>(std::clamp(height, 0, INT16_MAX)),
                        static_cast<int16_t>(std::clamp(width, 0, INT16_MAX))};
    *static_cast<vst2::ERect**>(call.ptr) = &vst.editorRect();
    return 1;
}

intptr_t editOpen(VST2Client& vst, const Call& call)
{
    if (!vst.offersEditor())
        return 0;
    LazyMutexLock lock(vst.editorLock());
    IGraphics* editor = ensureEditor(vst);
    if (!editor)
        return 0;
    return editor->openEditorWindow(call.ptr, nullptr, &vst.client(), editorBackend) ? 1 : 0;
}

intptr_t editClose(VST2Client& vst, const Call&)
{
    if (!vst.offersEditor())
        return 0;
    LazyMutexLock lock(vst.editorLock());
    if (IGraphics* editor = vst.client().editor())
        editor->closeEditorWindow();
    return 1;
}

// Linux hosts drive the editor's window from their UI loop through this call.
intptr_t editIdle(VST2Client& vst, const Call&)
{
    // The host's UI-thread moment: a latency change made while it ran is told here, outside the
    // call that set the rate and off the audio thread.
    vst.tellLatencyChange();
    if (!vst.offersEditor())
        return 0;
    LazyMutexLock lock(vst.editorLock());
    if (IGraphics* editor = vst.client().editor())
        editor->idleFromHost();
    return 0;
}

intptr_t nothing(VST2Client&, const Call&)
{
    return 0;
}

constexpr size_t opcodeCount = 64;

constexpr std::array<Handler, opcodeCount> makeHandlerTable()
{
    std::array<Handler, opcodeCount> table{};
    table[vst2::effClose] = nothing; // the entry destroys the instance
    table[vst2::effSetProgram] = setProgram;
    table[vst2::effGetProgram] = getProgram;
    table[vst2::effSetProgramName] = setProgramName;
    table[vst2::effGetProgramName] = getProgramName;
    table[vst2::effGetParamLabel] = getParamLabel;
    table[vst2::effGetParamDisplay] = getParamDisplay;
    table[vst2::effGetParamName] = getParamName;
    table[vst2::effSetSampleRate] = setSampleRate;
    table[vst2::effSetBlockSize] = setBlockSize;
    table[vst2::effMainsChanged] = mainsChanged;
    table[vst2::effEditGetRect] = editGetRect;
    table[vst2::effEditOpen] = editOpen;
    table[vst2::effEditClose] = editClose;
    table[vst2::effEditIdle] = editIdle;
    table[vst2::effIdentify] = identify;
    table[vst2::effGetChunk] = getChunk;
    table[vst2::effSetChunk] = setChunk;
    table[vst2::effProcessEvents] = processEvents;
    table[vst2::effCanBeAutomated] = canBeAutomated;
    table[vst2::effString2Parameter] = string2Parameter;
    table[vst2::effGetProgramNameIndexed] = getProgramNameIndexed;
    table[vst2::effGetInputProperties] = getInputProperties;
    table[vst2::effGetOutputProperties] = getOutputProperties;
    table[vst2::effGetPlugCategory] = getPlugCategory;
    table[vst2::effSetSpeakerArrangement] = setSpeakerArrangement;
    table[vst2::effGetEffectName] = getEffectName;
    table[vst2::effGetVendorString] = getVendorString;
    table[vst2::effGetProductString] = getProductString;
    table[vst2::effGetVendorVersion] = getVendorVersion;
    table[vst2::effCanDo] = canDo;
    table[vst2::effGetParameterProperties] = getParameterProperties;
    table[vst2::effGetVstVersion] = getVstVersion;
    return table;
}

constexpr std::array<Handler, opcodeCount> handlers = makeHandlerTable();

} // namespace

bool vst2HandlesOpcode(int32_t opcode)
{
    return opcode >= 0 && static_cast<size_t>(opcode) < opcodeCount && handlers[static_cast<size_t>(opcode)];
}

intptr_t VST2Client::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (!vst2HandlesOpcode(opcode))
        return 0;
    return handlers[static_cast<size_t>(opcode)](*this, Call{index, value, ptr, opt});
}

} // namespace norix
