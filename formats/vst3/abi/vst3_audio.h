/*
 * Declares, in plain C layout, the VST 3 component and audio-processor tables together with the
 * records a process call passes. Each record's size and field offsets are fixed by static_asserts,
 * and each table's key slots are pinned by VST3_SLOT, so a layout change fails at compile time
 * rather than at the host. The host fills ProcessData for each block: bus buffers,
 * parameter-change queues, event lists and a transport context, each reached through the pointers
 * it holds.
 */
#pragma once
// Our own declarations of the VST 3 processing side: the component (buses, activation, state),
// the audio processor (arrangements, set-up, the process call) and the records and host objects
// the process call reads.
#include "formats/vst3/abi/vst3_base.h"

namespace vst3 {

enum : int32_t { kAudio = 0, kEvent = 1 };          // media types
enum : int32_t { kInput = 0, kOutput = 1 };         // bus directions
enum : int32_t { kMain = 0, kAux = 1 };             // bus types
enum : uint32_t { kDefaultActive = 1 };             // bus flags
enum : int32_t { kSample32 = 0, kSample64 = 1 };    // symbolic sample sizes
enum : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// These speaker values are single bits, so an arrangement is the OR of its speakers: stereo is 1 |
// 2 = 3.
inline constexpr SpeakerArrangement kSpeakerL = 1, kSpeakerR = 2, kSpeakerM = 1u << 19;
inline constexpr SpeakerArrangement kArrMono = kSpeakerM, kArrStereo = kSpeakerL | kSpeakerR;

struct BusInfo {
    int32_t mediaType;
    int32_t direction;
    int32_t channelCount;
    String128 name;
    int32_t busType;
    uint32_t flags;
};
// The size is three int32 fields (12 bytes), plus 128 char16 units (256 bytes), plus busType and
// flags (8 bytes): 12 + 256 + 8 = 276, with busType at 268.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, busType) == 268);

struct RoutingInfo {
    int32_t mediaType;
    int32_t busIndex;
    int32_t channel;
};
static_assert(sizeof(RoutingInfo) == 12);

struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};
// The three int32 fields end at 12, and the double is aligned up to 16, giving a size of 24.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);

// Which member of the union is valid follows the symbolicSampleSize of the call: kSample32 for
// channelBuffers32, kSample64 for channelBuffers64.
struct AudioBusBuffers {
    int32_t numChannels;
    uint64_t silenceFlags;
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};
// The uint64 aligns to 8 after the int32, so the pointer union sits at 16 on both 32-bit and
// 64-bit builds.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16);

struct FrameRate {
    uint32_t framesPerSecond;
    uint32_t flags;
};
struct Chord {
    uint8_t keyNote;
    uint8_t rootNote;
    int16_t chordMask;
};

struct ProcessContext {
    enum : uint32_t { kPlaying = 1u << 1, kTempoValid = 1u << 10 };
    uint32_t state;
    double sampleRate;
    int64_t projectTimeSamples;
    int64_t systemTime;
    int64_t continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    Chord chord;
    int32_t smpteOffsetSubframes;
    FrameRate frameRate;
    int32_t samplesToNextClock;
};
// The state field is followed by padding to 8 and then nine eight-byte fields, which puts tempo at
// 72. Two int32 fields, the 4-byte Chord, the int32 and the 8-byte FrameRate then lead to
// samplesToNextClock at 104, and 108 bytes round up to 112.
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);

struct NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    float tuning;
    float velocity;
    int32_t length;
    int32_t noteId;
};
struct NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};
struct LegacyMIDICCOutEvent {
    uint8_t controlNumber;
    int8_t channel;
    int8_t value;
    int8_t value2;
};

// The type field selects the union member to read; an event whose type is none of these three must
// not be read through them.
struct Event {
    enum : uint16_t { kNoteOnEvent = 0, kNoteOffEvent = 1, kLegacyMIDICCOutEvent = 65535 };
    int32_t busIndex;
    int32_t sampleOffset;
    double ppqPosition;
    uint16_t flags;
    uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        LegacyMIDICCOutEvent midiCCOut;
        // The largest member (a text event: two words, a count and a pointer) sets the size.
        struct {
            uint32_t typeId;
            int32_t noteId;
            uint32_t textLen;
            const char16* text;
        } largest;
    };
};
#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows, pointers are 4 bytes, so the union starts at 20 and is 16 bytes long: 36
// bytes round up to 40 because the double aligns the struct to 8.
static_assert(sizeof(Event) == 40 && offsetof(Event, noteOn) == 20);
#elif UINTPTR_MAX > 0xFFFFFFFFu
// On 64-bit builds, the union aligns to 8 and starts at 24; its largest member is 4 + 4 + 4 + 4
// bytes of padding + 8 = 24, for a total of 48.
static_assert(sizeof(Event) == 48 && offsetof(Event, noteOn) == 24);
#endif

struct IParamValueQueue;
struct IParamValueQueueVtbl {
    VST3_UNKNOWN_SLOTS(IParamValueQueue);
    ParamID(VST3_CALL* getParameterId)(IParamValueQueue* self);
    int32_t(VST3_CALL* getPointCount)(IParamValueQueue* self);
    tresult(VST3_CALL* getPoint)(IParamValueQueue* self, int32_t index, int32_t* sampleOffset, ParamValue* value);
    tresult(VST3_CALL* addPoint)(IParamValueQueue* self, int32_t sampleOffset, ParamValue value, int32_t* index);
};
struct IParamValueQueue {
    const IParamValueQueueVtbl* vtbl;
};
// Slots 3 to 6 follow the three reference slots, so addPoint is entry 6.
VST3_SLOT(IParamValueQueueVtbl, addPoint, 6);

struct IParameterChanges;
struct IParameterChangesVtbl {
    VST3_UNKNOWN_SLOTS(IParameterChanges);
    int32_t(VST3_CALL* getParameterCount)(IParameterChanges* self);
    IParamValueQueue*(VST3_CALL* getParameterData)(IParameterChanges* self, int32_t index);
    IParamValueQueue*(VST3_CALL* addParameterData)(IParameterChanges* self, const ParamID* id, int32_t* index);
};
struct IParameterChanges {
    const IParameterChangesVtbl* vtbl;
};
VST3_SLOT(IParameterChangesVtbl, addParameterData, 5);

struct IEventList;
struct IEventListVtbl {
    VST3_UNKNOWN_SLOTS(IEventList);
    int32_t(VST3_CALL* getEventCount)(IEventList* self);
    tresult(VST3_CALL* getEvent)(IEventList* self, int32_t index, Event* event);
    tresult(VST3_CALL* addEvent)(IEventList* self, Event* event);
};
struct IEventList {
    const IEventListVtbl* vtbl;
};
VST3_SLOT(IEventListVtbl, addEvent, 5);

struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit builds, five int32 fields (20 bytes) plus seven 4-byte pointers come to 48, and
// processContext is the last pointer, at 44.
static_assert(sizeof(ProcessData) == 48 && offsetof(ProcessData, processContext) == 44);
#elif UINTPTR_MAX > 0xFFFFFFFFu
// On 64-bit builds, the pointers start after padding to 24, and the seventh pointer lands at 24 +
// 6 × 8 = 72.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, processContext) == 72);
#endif

struct IComponent;
struct IComponentVtbl {
    // The table holds the reference slots, then initialize and terminate at 3 and 4, then the
    // component's own slots from getControllerClassId at 5 to getState at 13.
    VST3_UNKNOWN_SLOTS(IComponent);
    tresult(VST3_CALL* initialize)(IComponent* self, FUnknown* context);
    tresult(VST3_CALL* terminate)(IComponent* self);
    tresult(VST3_CALL* getControllerClassId)(IComponent* self, char* classId);
    tresult(VST3_CALL* setIoMode)(IComponent* self, int32_t mode);
    int32_t(VST3_CALL* getBusCount)(IComponent* self, int32_t type, int32_t dir);
    tresult(VST3_CALL* getBusInfo)(IComponent* self, int32_t type, int32_t dir, int32_t index, BusInfo* bus);
    tresult(VST3_CALL* getRoutingInfo)(IComponent* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
    tresult(VST3_CALL* activateBus)(IComponent* self, int32_t type, int32_t dir, int32_t index, TBool state);
    tresult(VST3_CALL* setActive)(IComponent* self, TBool state);
    tresult(VST3_CALL* setState)(IComponent* self, IBStream* state);
    tresult(VST3_CALL* getState)(IComponent* self, IBStream* state);
};
struct IComponent {
    const IComponentVtbl* vtbl;
};
VST3_SLOT(IComponentVtbl, initialize, 3);
VST3_SLOT(IComponentVtbl, getBusCount, 7);
VST3_SLOT(IComponentVtbl, setActive, 11);
VST3_SLOT(IComponentVtbl, getState, 13);
// The four words are laid out by makeUid in the platform's byte order; a host's queryInterface
// compares its iid against these 16 bytes.
inline constexpr Uid IComponent_iid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

struct IAudioProcessor;
struct IAudioProcessorVtbl {
    VST3_UNKNOWN_SLOTS(IAudioProcessor);
    tresult(VST3_CALL* setBusArrangements)(IAudioProcessor* self, SpeakerArrangement* inputs, int32_t numIns,
                                           SpeakerArrangement* outputs, int32_t numOuts);
    tresult(VST3_CALL* getBusArrangement)(IAudioProcessor* self, int32_t dir, int32_t index, SpeakerArrangement* arr);
    tresult(VST3_CALL* canProcessSampleSize)(IAudioProcessor* self, int32_t symbolicSampleSize);
    uint32_t(VST3_CALL* getLatencySamples)(IAudioProcessor* self);
    tresult(VST3_CALL* setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
    tresult(VST3_CALL* setProcessing)(IAudioProcessor* self, TBool state);
    tresult(VST3_CALL* process)(IAudioProcessor* self, ProcessData* data);
    uint32_t(VST3_CALL* getTailSamples)(IAudioProcessor* self);
};
struct IAudioProcessor {
    const IAudioProcessorVtbl* vtbl;
};
// The audio processor's slots start directly after the reference slots, at entry 3; there is no
// initialize or terminate in this table.
VST3_SLOT(IAudioProcessorVtbl, setBusArrangements, 3);
VST3_SLOT(IAudioProcessorVtbl, process, 9);
VST3_SLOT(IAudioProcessorVtbl, getTailSamples, 10);
inline constexpr Uid IAudioProcessor_iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

} // namespace vst3
