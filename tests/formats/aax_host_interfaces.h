/*
 * Gives the fake host and its tests one shared vocabulary for the binary boundary: interface and
 * component identifiers, result codes, the records both sides exchange, and one struct per
 * interface table whose members are its slots in order. Because each table is only function
 * pointers, a member's byte offset divided by the pointer size is its slot index. slotOf turns a
 * member pointer into that index for building fake tables, and invoke calls a member through an
 * object's own table pointer. Static assertions pin every record size and slot count, so a table
 * that gains, loses or shifts a slot fails to compile.
 */
#pragma once
// The host side of the AAX/ACF binary interface, declared for the fake host from the platform's
// published interface facts (identifiers as published, every table slot by slot, the shared
// records with their sizes), independently of the plug-in's own declarations in
// formats/aax/abi/, so that a slot, size or identifier the plug-in gets wrong shows up here.
//
// Interfaces are C-style tables: an object starts with a pointer to its table, every entry takes
// the object first. On x86-64 (Microsoft and System V alike) that is exactly a C++ method call.
// The two host classes with a virtual destructor (host string, MIDI node) are laid out as a
// Windows host (built by an MSVC-compatible compiler) lays them out.
#include <array>
#include <cstddef>
#include <cstdint>

namespace aaxtest {

// --- Base types -------------------------------------------------------------------------------------
using ACFRESULT = int32_t;
using AAX_Result = int32_t;
using AAX_CBoolean = uint8_t;
using AAX_CTypeID = uint32_t;
using AAX_CFieldIndex = int32_t;
using AAX_CParamID = const char*;
using AAX_CSelector = uint32_t;

// The 16-byte identifier has Data1 at 0, Data2 at 4, Data3 at 6 and Data4 at 8; the assertions
// below prove there is no padding, so an identifier the plug-in passes by pointer can be read
// field by field.
struct acfUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    std::array<uint8_t, 8> Data4;
    // The defaulted equality compares the four fields in order; since the layout has no padding
    // this equals comparing all 16 bytes, which is how a requested interface ID is matched against
    // the versions an object answers.
    friend bool operator==(const acfUID&, const acfUID&) = default;
};
static_assert(sizeof(acfUID) == 16 && alignof(acfUID) == 4);
static_assert(offsetof(acfUID, Data2) == 4 && offsetof(acfUID, Data3) == 6 && offsetof(acfUID, Data4) == 8);
using acfIID = acfUID;

inline constexpr ACFRESULT ACF_OK = 0;
// The unsigned value 0x80000004 does not fit int32_t, so the cast wraps it to the negative number
// -2147483644 (2147483652 - 2^32). That wrap is defined since C++20, which this header already
// needs for the defaulted operator==.
inline constexpr ACFRESULT ACF_E_NOINTERFACE = static_cast<ACFRESULT>(0x80000004u);
// AAX results are zero for success and negative for each error. The fake's own answer for a slot
// with no behaviour, 7, matches none of these, so a test can tell it apart.
inline constexpr AAX_Result AAX_SUCCESS = 0;
inline constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20001;
inline constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
inline constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
inline constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;
inline constexpr AAX_Result AAX_ERROR_UNIMPLEMENTED = -20009;
inline constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_INDEX = -20010;
inline constexpr AAX_Result AAX_ERROR_NOT_INITIALIZED = -20011;
inline constexpr AAX_Result AAX_ERROR_ARGUMENT_BUFFER_OVERFLOW = -20046;

// --- Identifiers (fields in published order: l, w1, w2, b1..b8) ----------------------------------------
namespace uid {
// Every version of an interface has an identifier of its own, and the fake host gives each version
// a separate object, so a lookup for one version is never answered by another version's entry.
inline constexpr acfIID IACFUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr acfIID IAAXEffectParametersV1{0x964E333D, 0x334C, 0x533F, {0xC2, 0xC7, 0x38, 0x34, 0xC3, 0xC2, 0x3E, 0x3E}};
inline constexpr acfIID IAAXEffectParametersV2{0xF1F47D06, 0x308F, 0x4CC5, {0x9C, 0x7C, 0x50, 0xA8, 0x3F, 0x8A, 0xB8, 0x13}};
inline constexpr acfIID IAAXEffectParametersV3{0xD2540E9D, 0x9163, 0x42BB, {0xA6, 0xFD, 0x81, 0xE1, 0x0E, 0xA3, 0x24, 0x98}};
inline constexpr acfIID IAAXEffectParametersV4{0x2E485536, 0x31A3, 0x4697, {0x9C, 0x16, 0xE5, 0x9B, 0xF6, 0xB2, 0x8A, 0x41}};
inline constexpr acfIID IAAXEffectGUIV1{0x964E323D, 0x424C, 0x5E1A, {0x22, 0x27, 0x28, 0x24, 0x23, 0x22, 0x2E, 0x1E}};
inline constexpr acfIID IAAXEffectGUIV2{0xA0A8FB30, 0x7E5D, 0x4B4A, {0xAA, 0x00, 0xBC, 0x33, 0x4A, 0x42, 0x0D, 0xBB}};
inline constexpr acfIID IACFComponentFactory{0x382B6A96, 0x7FD0, 0x11D6, {0xBC, 0xFE, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
inline constexpr acfIID IACFPluginDefinition{0x00EEF015, 0x7FD0, 0x11D6, {0x84, 0x85, 0x00, 0x30, 0x65, 0x42, 0xA0, 0x24}};
inline constexpr acfIID IAAXControllerV1{0x9D5E3E3D, 0x52DC, 0x5EFB, {0x20, 0x18, 0xDE, 0x1D, 0xE2, 0xE6, 0x3F, 0x4E}};
inline constexpr acfIID IAAXControllerV2{0x4C59AA0E, 0xD7C0, 0x4205, {0x8B, 0x6C, 0x32, 0x46, 0x8D, 0x42, 0xD2, 0x02}};
inline constexpr acfIID IAAXControllerV3{0xDD6F168C, 0xDA86, 0x44F8, {0xB8, 0x64, 0xD6, 0xCD, 0x22, 0x19, 0x26, 0xE7}};
inline constexpr acfIID IAAXTransportV1{0x5CEE4EF4, 0x6337, 0x4359, {0xB6, 0x3B, 0xFE, 0x58, 0xDC, 0x36, 0x54, 0x3A}};
inline constexpr acfIID IAAXTransportV2{0x203CBD9F, 0x982C, 0x4FE6, {0xA8, 0x27, 0x07, 0x48, 0x02, 0x57, 0xAE, 0xC3}};
inline constexpr acfIID IAAXViewContainerV1{0x22DA0BBC, 0xD550, 0x4D5E, {0x8C, 0xC6, 0x73, 0x44, 0x83, 0xB8, 0x83, 0x7F}};
inline constexpr acfIID IAAXViewContainerV2{0x9143A0BE, 0x7A79, 0x4D02, {0xAE, 0x25, 0xAA, 0xDB, 0xA7, 0x6A, 0x50, 0xB2}};
inline constexpr acfIID IAAXAutomationDelegateV1{0x9D5E3D3D, 0x42DC, 0x5EFA, {0x22, 0x17, 0xEE, 0xE2, 0xE8, 0xE5, 0x3E, 0x2E}};
inline constexpr acfIID IAAXHostServicesV1{0x96D42C2D, 0xEBBC, 0x41EF, {0xB0, 0xAB, 0x99, 0x91, 0xA0, 0xED, 0x0C, 0xCA}};
inline constexpr acfIID IAAXHostServicesV2{0xA207EE9E, 0xB442, 0x11E4, {0xA7, 0x1E, 0x12, 0xE3, 0xF5, 0x12, 0xA3, 0x38}};
inline constexpr acfIID IAAXCollectionV1{0x96D42C2D, 0xEBBC, 0x41DF, {0xB1, 0xAB, 0x99, 0x91, 0xA2, 0xEE, 0x0C, 0xCA}};
inline constexpr acfIID IAAXEffectDescriptorV1{0x96D42C2D, 0xEBBC, 0x41EF, {0xD1, 0xCB, 0x49, 0x94, 0x42, 0xE4, 0x0F, 0xDA}};
inline constexpr acfIID IAAXEffectDescriptorV2{0x41ECCC52, 0x416B, 0x4072, {0x84, 0xBD, 0x40, 0xB0, 0x52, 0x10, 0xA7, 0x4C}};
inline constexpr acfIID IAAXComponentDescriptorV1{0x96E42C2D, 0xE2BC, 0x51EF, {0x61, 0xC7, 0x48, 0x99, 0x4A, 0xEB, 0x0C, 0xDA}};
inline constexpr acfIID IAAXComponentDescriptorV2{0x1895259E, 0xAAA9, 0x4F0F, {0xA9, 0x85, 0x14, 0x98, 0x37, 0xB7, 0x6F, 0x89}};
inline constexpr acfIID IAAXComponentDescriptorV3{0x979CFCD4, 0x2BCB, 0x43AE, {0x9C, 0xD0, 0x2D, 0x0E, 0xCD, 0x2A, 0xDC, 0xD5}};
inline constexpr acfIID IAAXPropertyMapV1{0x96EE2C2D, 0xEECC, 0x5EFF, {0xE2, 0xD7, 0xE8, 0x49, 0xE3, 0xE2, 0xEE, 0xEE}};
inline constexpr acfIID IAAXPropertyMapV2{0x7177DF80, 0x7C9C, 0x11E2, {0xB9, 0x2A, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66}};
inline constexpr acfIID IAAXPropertyMapV3{0x6D4AB208, 0xD34B, 0x4368, {0xB4, 0xF1, 0x58, 0xBC, 0x24, 0x3F, 0x45, 0xC9}};
// Component identifiers: the first argument of the factory's CreateComponent.
inline constexpr acfUID CompHostServices{0x88882C2D, 0xEBBC, 0x42EF, {0xC0, 0xAB, 0x89, 0x81, 0xB0, 0xBD, 0x0C, 0xCA}};
// These are class identifiers, not interface identifiers: CreateComponent takes one of them as its
// first argument and a separate interface identifier for the table it should hand back.
inline constexpr acfUID CompCollection{0x89882C2D, 0x77BC, 0x42EF, {0x70, 0x7B, 0x79, 0x81, 0xB7, 0xBD, 0x0C, 0xCA}};
inline constexpr acfUID CompEffectDescriptor{0x89872C2D, 0x75BC, 0x423F, {0x40, 0x1B, 0xF9, 0xA1, 0xBA, 0xAD, 0x0C, 0xCA}};
inline constexpr acfUID CompComponentDescriptor{0x94872C3D, 0x95BC, 0x413D, {0xD0, 0xDB, 0xD9, 0xB1, 0x2A, 0xAD, 0x0C, 0xCA}};
inline constexpr acfUID CompPropertyMap{0xA587AD3D, 0xD53C, 0x4ADC, {0xD0, 0xDD, 0xD9, 0xD1, 0x2D, 0xDD, 0xDC, 0xDA}};
} // namespace uid

// --- Shared records (x86-64 sizes) ---------------------------------------------------------------------
struct AAX_SPlugInChunkHeader {
    // fSize excludes the header: a chunk with 100 data bytes has fSize 100 and occupies 56 + 100 =
    // 156 bytes as a record.
    int32_t fSize; // bytes of data behind the header
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
};
// Six 4-byte fields put fName at offset 24, and its 32 bytes end the header at 56 with no padding.
static_assert(sizeof(AAX_SPlugInChunkHeader) == 56 && offsetof(AAX_SPlugInChunkHeader, fName) == 24);
// The same header fields followed by the data. fData starts exactly at the header's size, so a
// record for n data bytes needs chunkHeaderSize + n bytes. sizeof of this struct is 60 (57 rounded
// up to its 4-byte alignment) and would overcount.
struct AAX_SPlugInChunk {
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
    char fData[1]; // continues past the struct
};
static_assert(offsetof(AAX_SPlugInChunk, fData) == 56);

// Three 4-byte fields and one byte make 13 bytes, padded to 16 by the struct's 4-byte alignment,
// as the assertion below checks.
struct AAX_CMidiPacket {
    uint32_t mTimestamp;
    uint32_t mLength;
    unsigned char mData[4];
    AAX_CBoolean mIsImmediate;
};
static_assert(sizeof(AAX_CMidiPacket) == 16);
// On x86-64 the pointer must start at an 8-byte boundary, so 4 bytes of padding follow mBufferSize
// and the struct is 16 bytes.
struct AAX_CMidiStream {
    uint32_t mBufferSize;
    AAX_CMidiPacket* mBuffer;
};
static_assert(sizeof(AAX_CMidiStream) == 16 && offsetof(AAX_CMidiStream, mBuffer) == 8);
// vert comes first, so a size written as {a, b} sets the vertical extent to a.
struct AAX_Point {
    float vert;
    float horz;
};
static_assert(sizeof(AAX_Point) == 8);
// Three 4-byte IDs with no padding; arrays of these go to AddPropertyWithIDArray together with an
// element count.
struct AAX_SPlugInIdentifierTriad {
    AAX_CTypeID mManufacturerID, mProductID, mPlugInID;
};
static_assert(sizeof(AAX_SPlugInIdentifierTriad) == 12);

// Callbacks.
using AAXCreateObjectProc = void* (*)();
using AAX_CProcessProc = void (*)(void* const contextPtrsBegin[], const void* contextPtrsEnd);
// The kind passed to AddProcPtr: 0 registers the callback that creates the effect-parameters
// object, 1 the one that creates the GUI object. The fake host keys its recorded create callbacks
// by this kind.
inline constexpr int32_t kAAX_ProcPtrID_Create_EffectParameters = 0;
inline constexpr int32_t kAAX_ProcPtrID_Create_EffectGUI = 1;
// The value GetType of a view container must return for GetPtr to be an HWND; the foreign fake
// view container returns another type.
inline constexpr int32_t AAX_eViewContainer_Type_HWND = 3;

// --- Interface tables ---------------------------------------------------------------------------------
using QueryInterfaceSlot = ACFRESULT (*)(void* self, const acfIID* iid, void** out);
using CountSlot = uint32_t (*)(void* self);
// The three lookup and reference-count slots with which every ACF table starts, at slots 0, 1 and
// 2. AddRef and Release return the count after the change.
#define AAXTEST_UNKNOWN_SLOTS      \
    QueryInterfaceSlot QueryInterface; \
    CountSlot AddRef;                  \
    CountSlot Release;

// Declares `count` as the number of slots of a table and checks that there are no holes.
#define AAXTEST_SLOT_COUNT(Table, last, count)                                   \
    static_assert(offsetof(Table, last) == ((count) - 1) * sizeof(void*)); \
    static_assert(sizeof(Table) == (count) * sizeof(void*))

// A table with only the three base slots, for an object that can do nothing but be looked up and
// counted.
struct IACFUnknownTable {
    AAXTEST_UNKNOWN_SLOTS
};

// The host factory; the fake answers CreateComponent (slot 3) by building an object for the
// requested class and interface, and creates nothing when factoryRefuses is set.
struct IACFComponentFactoryTable {
    AAXTEST_UNKNOWN_SLOTS
    ACFRESULT (*CreateComponent)(void*, const acfUID* component, void* outer, const acfIID* iid, void** out); // 3
    ACFRESULT (*CreateInstance)(void*, const acfUID*, void*, const acfIID*, void**);
    ACFRESULT (*GetClassFactory)(void*, const acfUID*, const acfIID*, void**);
    ACFRESULT (*FindDefinition)(void*, const acfUID*, const acfIID*, void**);
    ACFRESULT (*EnumDefinitions)(void*, const acfUID*, void**);
};
// Three base slots and five factory slots: the macro checks that EnumDefinitions lies at offset 56
// and that the table is 64 bytes.
AAXTEST_SLOT_COUNT(IACFComponentFactoryTable, EnumDefinitions, 8);

// Implemented by the plug-in (versions 1-3).
struct AAX_IACFEffectParametersTable {
    // The slot numbers in the comments mark version boundaries: version 1 runs through slot 44,
    // version 2 adds slots 45 to 47, version 3 adds 48 and 49.
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*Initialize)(void*, void* controller); // 3
    AAX_Result (*Uninitialize)(void*);
    AAX_Result (*NotificationReceived)(void*, AAX_CTypeID, const void*, uint32_t);
    AAX_Result (*GetNumberOfParameters)(void*, int32_t*);
    AAX_Result (*GetMasterBypassParameter)(void*, void* outId);
    // Parameters are addressed by ID strings rather than by index; GetParameterIndex and
    // GetParameterIDFromIndex convert between the two.
    AAX_Result (*GetParameterIsAutomatable)(void*, AAX_CParamID, AAX_CBoolean*);
    AAX_Result (*GetParameterNumberOfSteps)(void*, AAX_CParamID, int32_t*);
    AAX_Result (*GetParameterName)(void*, AAX_CParamID, void* name); // 10
    AAX_Result (*GetParameterNameOfLength)(void*, AAX_CParamID, void* name, int32_t length);
    AAX_Result (*GetParameterDefaultNormalizedValue)(void*, AAX_CParamID, double*);
    AAX_Result (*SetParameterDefaultNormalizedValue)(void*, AAX_CParamID, double);
    AAX_Result (*GetParameterType)(void*, AAX_CParamID, int32_t*);
    AAX_Result (*GetParameterOrientation)(void*, AAX_CParamID, int32_t*); // 15
    AAX_Result (*GetParameter)(void*, AAX_CParamID, void** parameter);
    AAX_Result (*GetParameterIndex)(void*, AAX_CParamID, int32_t*);
    AAX_Result (*GetParameterIDFromIndex)(void*, int32_t, void* id);
    AAX_Result (*GetParameterValueInfo)(void*, AAX_CParamID, int32_t selector, int32_t*);
    AAX_Result (*GetParameterValueFromString)(void*, AAX_CParamID, double*, const void* text); // 20
    AAX_Result (*GetParameterStringFromValue)(void*, AAX_CParamID, double, void* text, int32_t maxLength);
    AAX_Result (*GetParameterValueString)(void*, AAX_CParamID, void* text, int32_t maxLength);
    AAX_Result (*GetParameterNormalizedValue)(void*, AAX_CParamID, double*);
    AAX_Result (*SetParameterNormalizedValue)(void*, AAX_CParamID, double);
    AAX_Result (*SetParameterNormalizedRelative)(void*, AAX_CParamID, double); // 25
    AAX_Result (*TouchParameter)(void*, AAX_CParamID);
    AAX_Result (*ReleaseParameter)(void*, AAX_CParamID);
    AAX_Result (*UpdateParameterTouch)(void*, AAX_CParamID, AAX_CBoolean);
    AAX_Result (*UpdateParameterNormalizedValue)(void*, AAX_CParamID, double, int32_t source);
    AAX_Result (*UpdateParameterNormalizedRelative)(void*, AAX_CParamID, double); // 30
    AAX_Result (*GenerateCoefficients)(void*);
    // The host hands the plug-in the contents of a declared field; FakeInstance uses it to fill
    // the 8-byte instance field, at field index 7, again when processing restarts.
    AAX_Result (*ResetFieldData)(void*, AAX_CFieldIndex, void* data, uint32_t size);
    AAX_Result (*GetNumberOfChunks)(void*, int32_t*);
    AAX_Result (*GetChunkIDFromIndex)(void*, int32_t, AAX_CTypeID*);
    // A host saves a chunk in two steps: it asks the size here, allocates header plus that many
    // bytes, then passes the record to GetChunk. SetChunk later takes back a record of the same
    // shape.
    AAX_Result (*GetChunkSize)(void*, AAX_CTypeID, uint32_t*); // 35
    AAX_Result (*GetChunk)(void*, AAX_CTypeID, AAX_SPlugInChunk*);
    AAX_Result (*SetChunk)(void*, AAX_CTypeID, const AAX_SPlugInChunk*);
    AAX_Result (*CompareActiveChunk)(void*, const AAX_SPlugInChunk*, AAX_CBoolean*);
    AAX_Result (*GetNumberOfChanges)(void*, int32_t*);
    AAX_Result (*TimerWakeup)(void*); // 40
    AAX_Result (*GetCurveData)(void*, AAX_CTypeID, const float*, uint32_t, float*);
    AAX_Result (*GetCustomData)(void*, AAX_CTypeID, uint32_t, void*, uint32_t*);
    AAX_Result (*SetCustomData)(void*, AAX_CTypeID, uint32_t, const void*);
    AAX_Result (*DoMIDITransfers)(void*);
    AAX_Result (*RenderAudio_Hybrid)(void*, void*); // 45: V2
    AAX_Result (*UpdateMIDINodes)(void*, AAX_CFieldIndex, AAX_CMidiPacket*);
    AAX_Result (*UpdateControlMIDINodes)(void*, AAX_CTypeID, AAX_CMidiPacket*);
    AAX_Result (*GetCurveDataMeterIds)(void*, AAX_CTypeID, uint32_t*, uint32_t*); // 48: V3
    AAX_Result (*GetCurveDataDisplayRange)(void*, AAX_CTypeID, float*, float*, float*, float*);
};
// Forty-seven effect-parameter slots plus the three base slots give 50.
AAXTEST_SLOT_COUNT(AAX_IACFEffectParametersTable, GetCurveDataDisplayRange, 50);

// Implemented by the plug-in (version 1).
struct AAX_IACFEffectGUITable {
    // The GUI table: three base slots plus ten GUI slots, 13 in all as asserted below.
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*Initialize)(void*, void* controller); // 3
    AAX_Result (*Uninitialize)(void*);
    AAX_Result (*NotificationReceived)(void*, AAX_CTypeID, const void*, uint32_t);
    // Receives the view-container unknown; the plug-in looks up the view container from it. The
    // empty fake offers no view container, so that lookup can fail.
    AAX_Result (*SetViewContainer)(void*, void* container);
    AAX_Result (*GetViewSize)(void*, AAX_Point*);
    AAX_Result (*Draw)(void*, void* rect);
    AAX_Result (*TimerWakeup)(void*);
    AAX_Result (*ParameterUpdated)(void*, AAX_CParamID); // 10
    AAX_Result (*GetCustomLabel)(void*, int32_t, void*);
    AAX_Result (*SetControlHighlightInfo)(void*, AAX_CParamID, AAX_CBoolean, int32_t);
};
AAXTEST_SLOT_COUNT(AAX_IACFEffectGUITable, SetControlHighlightInfo, 13);

// Host (versions 1-3).
struct AAX_IACFControllerTable {
    // The controller the host passes to Initialize. Version 2 starts at slot 20 and version 3 at
    // slot 24.
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*GetEffectID)(void*, void* id); // 3
    AAX_Result (*GetSampleRate)(void*, float*);
    AAX_Result (*GetInputStemFormat)(void*, int32_t*);
    AAX_Result (*GetOutputStemFormat)(void*, int32_t*);
    AAX_Result (*GetSignalLatency)(void*, int32_t*);
    AAX_Result (*GetCycleCount)(void*, int32_t, int32_t*);
    AAX_Result (*GetTODLocation)(void*, int64_t*);
    // Each value the plug-in reports here is appended to the fake host's latencyReports.
    AAX_Result (*SetSignalLatency)(void*, int32_t); // 10
    AAX_Result (*SetCycleCount)(void*, int32_t*, int32_t*, int32_t);
    AAX_Result (*PostPacket)(void*, AAX_CFieldIndex, const void*, uint32_t);
    AAX_Result (*GetCurrentMeterValue)(void*, AAX_CTypeID, float*);
    AAX_Result (*GetMeterPeakValue)(void*, AAX_CTypeID, float*);
    AAX_Result (*ClearMeterPeakValue)(void*, AAX_CTypeID); // 15
    AAX_Result (*GetMeterClipped)(void*, AAX_CTypeID, AAX_CBoolean*);
    AAX_Result (*ClearMeterClipped)(void*, AAX_CTypeID);
    AAX_Result (*GetMeterCount)(void*, uint32_t*);
    AAX_Result (*GetNextMIDIPacket)(void*, AAX_CFieldIndex*, AAX_CMidiPacket*);
    AAX_Result (*SendNotification)(void*, AAX_CTypeID, const void*, uint32_t); // 20: V2
    AAX_Result (*GetHybridSignalLatency)(void*, int32_t*);
    AAX_Result (*GetCurrentAutomationTimestamp)(void*, int64_t*);
    AAX_Result (*GetHostName)(void*, void* name);
    AAX_Result (*GetPlugInTargetPlatform)(void*, int32_t*); // 24: V3
    AAX_Result (*GetIsAudioSuite)(void*, AAX_CBoolean*);
};
// Twenty-three controller slots plus the three base slots give 26.
AAXTEST_SLOT_COUNT(AAX_IACFControllerTable, GetIsAudioSuite, 26);

// Host (versions 1-2).
struct AAX_IACFTransportTable {
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*GetCurrentTempo)(void*, double*); // 3
    AAX_Result (*GetCurrentMeter)(void*, int32_t*, int32_t*);
    // Takes a C++ bool, not AAX_CBoolean; both are one byte on the x86-64 ABIs this header
    // targets.
    AAX_Result (*IsTransportPlaying)(void*, bool*);
    AAX_Result (*GetCurrentTickPosition)(void*, int64_t*);
    AAX_Result (*GetCurrentLoopPosition)(void*, bool*, int64_t*, int64_t*);
    AAX_Result (*GetCurrentNativeSampleLocation)(void*, int64_t*);
    AAX_Result (*GetCustomTickPosition)(void*, int64_t*, int64_t);
    AAX_Result (*GetBarBeatPosition)(void*, int32_t*, int32_t*, int64_t*, int64_t); // 10
    AAX_Result (*GetTicksPerQuarter)(void*, uint32_t*);
    AAX_Result (*GetCurrentTicksPerBeat)(void*, uint32_t*);
    AAX_Result (*GetTimelineSelectionStartPosition)(void*, int64_t*); // 13: V2
    AAX_Result (*GetTimeCodeInfo)(void*, int32_t*, int32_t*);
    AAX_Result (*GetFeetFramesInfo)(void*, int32_t*, int64_t*);
    AAX_Result (*IsMetronomeEnabled)(void*, int32_t*);
};
AAXTEST_SLOT_COUNT(AAX_IACFTransportTable, IsMetronomeEnabled, 17);

// Host (versions 1-2).
struct AAX_IACFViewContainerTable {
    AAXTEST_UNKNOWN_SLOTS
    int32_t (*GetType)(void*); // 3
    // Returns the native parent window for a view container of the HWND type; the fake answers
    // nativeParent.
    void* (*GetPtr)(void*);
    AAX_Result (*GetModifiers)(void*, uint32_t*);
    // The plug-in asks the host to resize its view here; the fake records each request and answers
    // sizeRequestResult.
    AAX_Result (*SetViewSize)(void*, AAX_Point*);
    AAX_Result (*HandleParameterMouseDown)(void*, AAX_CParamID, uint32_t);
    AAX_Result (*HandleParameterMouseDrag)(void*, AAX_CParamID, uint32_t);
    AAX_Result (*HandleParameterMouseUp)(void*, AAX_CParamID, uint32_t);
    AAX_Result (*HandleMultipleParametersMouseDown)(void*, const AAX_CParamID*, uint32_t, uint32_t); // 10: V2
    AAX_Result (*HandleMultipleParametersMouseDrag)(void*, const AAX_CParamID*, uint32_t, uint32_t);
    AAX_Result (*HandleMultipleParametersMouseUp)(void*, const AAX_CParamID*, uint32_t, uint32_t);
};
AAXTEST_SLOT_COUNT(AAX_IACFViewContainerTable, HandleMultipleParametersMouseUp, 13);

// The delegate through which the plug-in registers parameters and posts value, touch and release
// requests; the fake records what it is told in its automation list.
struct AAX_IACFAutomationDelegateTable {
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*RegisterParameter)(void*, AAX_CParamID); // 3
    AAX_Result (*UnregisterParameter)(void*, AAX_CParamID);
    AAX_Result (*PostSetValueRequest)(void*, AAX_CParamID, double);
    AAX_Result (*PostCurrentValue)(void*, AAX_CParamID, double);
    AAX_Result (*PostTouchRequest)(void*, AAX_CParamID);
    AAX_Result (*PostReleaseRequest)(void*, AAX_CParamID);
    AAX_Result (*GetTouchState)(void*, AAX_CParamID, AAX_CBoolean*);
};
AAXTEST_SLOT_COUNT(AAX_IACFAutomationDelegateTable, GetTouchState, 10);

// Host services, made through the factory; version 2 adds StackTrace at slot 5.
struct AAX_IACFHostServicesTable {
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*Assert)(void*, const char* file, int32_t line, const char* note); // 3
    AAX_Result (*Trace)(void*, int32_t priority, const char* message);
    AAX_Result (*StackTrace)(void*, int32_t, int32_t, const char*); // 5: V2
};
AAXTEST_SLOT_COUNT(AAX_IACFHostServicesTable, StackTrace, 6);

// Inherits the plug-in definition (which inherits the ACF definition).
struct AAX_IACFCollectionTable {
    // Slots 3 to 6 come from the inherited definition tables; the AAX collection's own slots begin
    // at 7 with AddEffect.
    AAXTEST_UNKNOWN_SLOTS
    ACFRESULT (*DefineAttribute)(void*, const acfUID*, const acfUID*, const void*, uint32_t); // 3
    ACFRESULT (*GetAttributeInfo)(void*, const acfUID*, acfUID*, uint32_t*);
    ACFRESULT (*CopyAttribute)(void*, const acfUID*, const acfUID*, void*, uint32_t);
    ACFRESULT (*InitializePlugin)(void*, const acfUID*, uint32_t, uint32_t, const void*, const acfUID*, const void*,
                                  uint32_t, int32_t);
    // Registers one effect under its ID string together with an effect descriptor the plug-in has
    // filled in; the fake records the ID.
    AAX_Result (*AddEffect)(void*, const char* effectId, void* effectDescriptor); // 7
    AAX_Result (*SetManufacturerName)(void*, const char*);
    AAX_Result (*AddPackageName)(void*, const char*);
    AAX_Result (*SetPackageVersion)(void*, uint32_t);
    AAX_Result (*SetProperties)(void*, void* propertyMap);
};
AAXTEST_SLOT_COUNT(AAX_IACFCollectionTable, SetProperties, 12);

// Versions 1-2.
struct AAX_IACFEffectDescriptorTable {
    // Effect descriptor, also made through the factory. Only AddControlMIDINode, slot 11, belongs
    // to version 2.
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*AddComponent)(void*, void* componentDescriptor); // 3
    AAX_Result (*AddName)(void*, const char*);
    AAX_Result (*AddCategory)(void*, uint32_t);
    AAX_Result (*AddCategoryBypassParameter)(void*, uint32_t, AAX_CParamID);
    // Registers a create callback with one of the kinds 0 or 1 declared above.
    AAX_Result (*AddProcPtr)(void*, void* proc, int32_t kind);
    AAX_Result (*SetProperties)(void*, void* propertyMap);
    AAX_Result (*AddResourceInfo)(void*, int32_t, const char*);
    AAX_Result (*AddMeterDescription)(void*, AAX_CTypeID, const char*, void* propertyMap); // 10
    AAX_Result (*AddControlMIDINode)(void*, AAX_CTypeID, int32_t, const char*, uint32_t); // V2
};
AAXTEST_SLOT_COUNT(AAX_IACFEffectDescriptorTable, AddControlMIDINode, 12);

// Versions 1-3.
struct AAX_IACFComponentDescriptorTable {
    // Component descriptor. The process procedure arrives either through AddProcessProc_Native
    // (slot 16) or, with version 3, through AddProcessProc (slot 20), where it comes in a property
    // map.
    AAXTEST_UNKNOWN_SLOTS
    AAX_Result (*Clear)(void*); // 3
    AAX_Result (*AddReservedField)(void*, AAX_CFieldIndex, uint32_t);
    AAX_Result (*AddAudioIn)(void*, AAX_CFieldIndex);
    AAX_Result (*AddAudioOut)(void*, AAX_CFieldIndex);
    AAX_Result (*AddAudioBufferLength)(void*, AAX_CFieldIndex);
    AAX_Result (*AddSampleRate)(void*, AAX_CFieldIndex);
    AAX_Result (*AddClock)(void*, AAX_CFieldIndex);
    AAX_Result (*AddSideChainIn)(void*, AAX_CFieldIndex); // 10
    AAX_Result (*AddDataInPort)(void*, AAX_CFieldIndex, uint32_t, int32_t);
    AAX_Result (*AddAuxOutputStem)(void*, AAX_CFieldIndex, int32_t, const char*);
    AAX_Result (*AddPrivateData)(void*, AAX_CFieldIndex, int32_t size, uint32_t options);
    AAX_Result (*AddDmaInstance)(void*, AAX_CFieldIndex, int32_t);
    AAX_Result (*AddMIDINode)(void*, AAX_CFieldIndex, int32_t kind, const char* name, uint32_t mask); // 15
    AAX_Result (*AddProcessProc_Native)(void*, AAX_CProcessProc, void* properties, void* init, void* background,
                                        AAX_CSelector* outId);
    AAX_Result (*AddProcessProc_TI)(void*, const char*, const char*, void*, const char*, const char*, AAX_CSelector*);
    AAX_Result (*AddMeters)(void*, AAX_CFieldIndex, const AAX_CTypeID*, uint32_t);
    AAX_Result (*AddTemporaryData)(void*, AAX_CFieldIndex, uint32_t); // 19: V2
    // Only offered when componentDescriptorsHaveV3 is set, so a test can make the plug-in fall
    // back to the native slot.
    AAX_Result (*AddProcessProc)(void*, void* properties, AAX_CSelector* outIds, int32_t size); // 20: V3
};
AAXTEST_SLOT_COUNT(AAX_IACFComponentDescriptorTable, AddProcessProc, 21);

// Versions 1-3.
struct AAX_IACFPropertyMapTable {
    // Property map. The getters return a found flag as AAX_CBoolean and write the value through
    // the pointer; the 64-bit slots 8 and 9 exist only when propertyMapsHaveV3 is set.
    AAXTEST_UNKNOWN_SLOTS
    AAX_CBoolean (*GetProperty)(void*, int32_t, int32_t*); // 3
    AAX_Result (*AddProperty)(void*, int32_t, int32_t);
    AAX_Result (*RemoveProperty)(void*, int32_t);
    AAX_Result (*AddPropertyWithIDArray)(void*, int32_t, const AAX_SPlugInIdentifierTriad*, uint32_t); // V2
    AAX_CBoolean (*GetPropertyWithIDArray)(void*, int32_t, const AAX_SPlugInIdentifierTriad**, uint32_t*);
    AAX_CBoolean (*GetProperty64)(void*, int32_t, int64_t*); // 8: V3
    AAX_Result (*AddProperty64)(void*, int32_t, int64_t);
};
AAXTEST_SLOT_COUNT(AAX_IACFPropertyMapTable, AddProperty64, 10);

// Host C++ classes laid out by an MSVC-compatible compiler: slot 0 is the destructor.
struct AAX_IStringTable {
    // MSVC gives a class with a virtual destructor one destructor entry taking a flags argument,
    // here in slot 0, so the remaining methods start at slot 1.
    void (*Destructor)(void*, uint32_t flags);
    uint32_t (*Length)(const void*);
    uint32_t (*MaxLength)(const void*);
    const char* (*Get)(const void*);
    void (*Set)(void*, const char*);
    void* (*AssignText)(void*, const char*);
    void* (*AssignString)(void*, const void*);
};
// One destructor entry and six string methods give 7 slots.
AAXTEST_SLOT_COUNT(AAX_IStringTable, AssignString, 7);

// The MIDI node class has the same shape: the destructor first, then three methods.
struct AAX_IMIDINodeTable {
    void (*Destructor)(void*, uint32_t flags);
    AAX_CMidiStream* (*GetNodeBuffer)(void*);
    AAX_Result (*PostMIDIPacket)(void*, AAX_CMidiPacket*);
    void* (*GetTransport)(void*);
};
// One destructor entry and three methods give 4 slots.
AAXTEST_SLOT_COUNT(AAX_IMIDINodeTable, GetTransport, 4);

#undef AAXTEST_UNKNOWN_SLOTS
#undef AAXTEST_SLOT_COUNT

// The slot of a table member (the member's offset in pointers).
template <typename Table, typename Slot>
size_t slotOf(Slot Table::*member)
{
    // One value-initialised probe of all-null slots per table type, built on first use. Applying
    // the member pointer to it and subtracting its address gives the member's byte offset. For
    // example, SetParameterNormalizedValue lies at offset 192, and 192 / 8 gives slot 24.
    static const Table probe{};
    return static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe)) /
           sizeof(void*);
}

// Calls a table slot of an object that starts with a pointer to such a table.
template <typename Table, typename Slot, typename... Args>
auto invoke(const void* object, Slot Table::*member, Args... args)
{
    // The object's first pointer-sized word is read as its table pointer, so object must be
    // non-null and must start with a pointer to a table of exactly this type.
    const Table* table = *static_cast<const Table* const*>(object);
    // The object goes in as the first argument, as every entry expects; const is cast away because
    // the entries take void*. The slot's own return type passes through unchanged.
    return (table->*member)(const_cast<void*>(object), args...);
}

} // namespace aaxtest
