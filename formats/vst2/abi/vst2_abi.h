/*
 * Describes the binary records and constants shared with a VST 2.4 host, with no code or state of
 * its own. The host reads AEffect's fields and calls its function pointers. Through the dispatcher
 * the plug-in fills or reads the event, time, pin, parameter, speaker and rectangle records, and
 * it calls the host back with the host opcodes. Field order, widths and padding form the contract,
 * so no field can be added, moved or resized without breaking the checked offsets.
 */
#pragma once
// Our own declarations of the VST 2.4 plug-in binary interface: the effect record a host receives
// from VSTPluginMain, the records passed through the dispatcher and the host callback, and the
// opcode and flag numbers this adapter uses. Plain C layouts; the static_asserts at the end pin
// every size and offset a host relies on, for 64-bit and 32-bit builds alike.
//
// Every function of the interface uses the platform's C calling convention (cdecl on 32-bit
// Windows, where the caller pops the arguments).
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Empty on every other target, where the compiler's default is already the C convention.
#define VST2_CALL __cdecl
#else
#define VST2_CALL
#endif

namespace vst2 {

// Declared ahead so that the function pointer types below can take an AEffect*.
struct AEffect;

using HostCallback = intptr_t(VST2_CALL*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                          float opt);
using DispatcherProc = intptr_t(VST2_CALL*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                            float opt);
using ProcessProc = void(VST2_CALL*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void(VST2_CALL*)(AEffect* effect, double** inputs, double** outputs, int32_t sampleFrames);
using SetParameterProc = void(VST2_CALL*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float(VST2_CALL*)(AEffect* effect, int32_t index);

// 'VstP', first character in the top byte.
inline constexpr int32_t kEffectMagic = 0x56737450;
// 'NvEf': the answer to effIdentify.
inline constexpr int32_t kEffectIdentify = 0x4E764566;
inline constexpr int32_t kVstVersion = 2400;

// AEffect::flags
enum EffectFlags : int32_t {
    // Single bits, combined with | into AEffect::flags; bit positions not listed are simply not
    // declared here.
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// The host reads this record directly, so field order and sizes are the interface. Pointer-sized
// fields take 8 bytes on 64-bit builds, which moves every later offset, as the checks at the end
// record.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process; // the old accumulating call
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    // On 64-bit, flags ends at 60 and resvd1 needs 8-byte alignment, so 4 bytes of padding put it
    // at 64.
    intptr_t resvd1; // the host's
    intptr_t resvd2; // the host's
    int32_t initialDelay; // latency in frames
    int32_t realQualities;
    int32_t offQualities;
    // On 64-bit, ioRatio sits at 92 and ends at 96, exactly where the 8-byte object pointer must
    // start, so no padding is needed there.
    float ioRatio;
    void* object; // the plug-in's instance
    void* user;   // the host's; left alone
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    // Pads the record to its full size: 136 + 56 = 192 bytes on 64-bit, and 88 + 56 = 144 on
    // 32-bit.
    char future[56];
};

// Plug-in opcodes (host -> dispatcher).
enum PluginOpcode : int32_t {
    // Opcode values are fixed by the interface; the gaps are opcodes this header does not name.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effSetProcessPrecision = 77,
};

// Host opcodes (plug-in -> host callback).
enum HostOpcode : int32_t {
    // Passed as the opcode argument of HostCallback.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13, // the host re-reads numInputs, numOutputs and initialDelay
    audioMasterSizeWindow = 15,
    audioMasterGetProductString = 33,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Lengths of the host's text buffers, terminating zero included.
inline constexpr size_t kVstMaxProgNameLen = 24;
// A text bounded by this constant holds at most 7 characters before the zero.
inline constexpr size_t kVstMaxParamStrLen = 8;
inline constexpr size_t kVstMaxEffectNameLen = 32;
inline constexpr size_t kVstMaxVendorStrLen = 64;
inline constexpr size_t kVstMaxProductStrLen = 64;
inline constexpr size_t kVstMaxLabelLen = 64;
inline constexpr size_t kVstMaxShortLabelLen = 8;

// effGetPlugCategory
inline constexpr int32_t kPlugCategEffect = 1;
inline constexpr int32_t kPlugCategSynth = 2;

// Coordinates are 16-bit, so an editor size must fit in int16_t; width is right - left.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Events -----------------------------------------------------------------------------------------
inline constexpr int32_t kVstMidiType = 1;
inline constexpr int32_t kVstSysExType = 6;

// The common head of every event. Its 16 data bytes bring it to 32, the size of VstMidiEvent, so
// an entry of VstEvents can be read as a VstEvent first and cast once its type is checked.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    // Four raw MIDI bytes at offset 24, after the six int32 fields.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The list really holds numEvents pointers: hosts over-allocate the record.
struct VstEvents {
    int32_t numEvents;
    // Being an intptr_t, this field keeps events pointer-aligned: events starts at 16 on 64-bit
    // and at 8 on 32-bit.
    intptr_t reserved;
    // The two declared entries only give the record a size: 16 + 2 × 8 = 32 bytes on 64-bit and 8
    // + 2 × 4 = 16 on 32-bit. Indices run up to numEvents - 1.
    VstEvent* events[2];
};

// Time information (audioMasterGetTime) ----------------------------------------------------------
enum TimeInfoFlags : int32_t {
    // Bits 0 to 3 describe the transport; bits 8 and up mark which VstTimeInfo fields carry
    // values.
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
};

// Eight doubles fill bytes 0 to 63, then six int32 fields run from 64 to 88, with no padding on
// either word size.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

// Pins and speaker arrangements ------------------------------------------------------------------
enum PinFlags : int32_t {
    // Bits of VstPinProperties::flags.
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
};

// 64 + 4 + 4 + 8 + 48 = 128 bytes; label and shortLabel match kVstMaxLabelLen and
// kVstMaxShortLabelLen.
struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

// Parameters ------------------------------------------------------------------------------------
enum ParameterFlags : int32_t {
    // Bits of VstParameterProperties::flags.
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
};

// Three floats take 12 bytes. The label runs to 76, five int32 fields to 96, shortLabel to 104,
// four int16 fields to 112, categoryLabel to 136 and future to 152.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};

// Only the head of the speaker arrangement record: its type and channel count. The per-speaker
// records that follow are never read.
struct VstSpeakerArrangementHead {
    int32_t type;
    int32_t numChannels;
};

// Layout checks ----------------------------------------------------------------------------------
inline constexpr bool is64Bit = sizeof(void*) == 8;

// The records below assume 4-byte float and 8-byte double.
static_assert(sizeof(float) == 4 && sizeof(double) == 8);
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == (is64Bit ? 8 : 4));
static_assert(offsetof(AEffect, process) == (is64Bit ? 16 : 8));
static_assert(offsetof(AEffect, setParameter) == (is64Bit ? 24 : 12));
static_assert(offsetof(AEffect, getParameter) == (is64Bit ? 32 : 16));
static_assert(offsetof(AEffect, numPrograms) == (is64Bit ? 40 : 20));
static_assert(offsetof(AEffect, numParams) == (is64Bit ? 44 : 24));
static_assert(offsetof(AEffect, numInputs) == (is64Bit ? 48 : 28));
static_assert(offsetof(AEffect, numOutputs) == (is64Bit ? 52 : 32));
static_assert(offsetof(AEffect, flags) == (is64Bit ? 56 : 36));
static_assert(offsetof(AEffect, resvd1) == (is64Bit ? 64 : 40));
static_assert(offsetof(AEffect, resvd2) == (is64Bit ? 72 : 44));
static_assert(offsetof(AEffect, initialDelay) == (is64Bit ? 80 : 48));
static_assert(offsetof(AEffect, ioRatio) == (is64Bit ? 92 : 60));
static_assert(offsetof(AEffect, object) == (is64Bit ? 96 : 64));
static_assert(offsetof(AEffect, user) == (is64Bit ? 104 : 68));
static_assert(offsetof(AEffect, uniqueID) == (is64Bit ? 112 : 72));
static_assert(offsetof(AEffect, version) == (is64Bit ? 116 : 76));
static_assert(offsetof(AEffect, processReplacing) == (is64Bit ? 120 : 80));
static_assert(offsetof(AEffect, processDoubleReplacing) == (is64Bit ? 128 : 84));
static_assert(offsetof(AEffect, future) == (is64Bit ? 136 : 88));
static_assert(sizeof(AEffect) == (is64Bit ? 192 : 144));

static_assert(sizeof(VstEvent) == 32);
// midiData follows six int32 fields (24 bytes); noteOffVelocity comes after midiData[4] and
// detune, landing at 29.
static_assert(sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, midiData) == 24 &&
              offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(offsetof(VstEvents, reserved) == (is64Bit ? 8 : 4));
static_assert(offsetof(VstEvents, events) == (is64Bit ? 16 : 8));
static_assert(sizeof(VstEvents) == (is64Bit ? 32 : 16));

static_assert(offsetof(VstTimeInfo, tempo) == 32 && offsetof(VstTimeInfo, timeSigNumerator) == 64 &&
              offsetof(VstTimeInfo, flags) == 84 && sizeof(VstTimeInfo) == 88);
static_assert(offsetof(VstPinProperties, flags) == 64 && offsetof(VstPinProperties, shortLabel) == 72 &&
              sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstParameterProperties, label) == 12 && offsetof(VstParameterProperties, flags) == 76 &&
              offsetof(VstParameterProperties, shortLabel) == 96 && offsetof(VstParameterProperties, categoryLabel) == 112 &&
              sizeof(VstParameterProperties) == 152);
// Four int16 fields with no padding.
static_assert(sizeof(ERect) == 8 && offsetof(ERect, right) == 6);

} // namespace vst2
