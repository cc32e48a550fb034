#pragma once
// A fake ACF host of our own: the host objects an AAX plug-in meets (component factory, collection,
// effect and component descriptors, property maps, controller, transport, automation delegate, view
// container, host services, host strings), each built on the host-side declarations of
// aax_host_interfaces.h (not on the plug-in's own), with every version the plug-in may look up as
// an object of its own. It records what the plug-in tells it and counts every reference the
// plug-in takes, so that a test can check that each is given back.
//
// A declared slot a fake has no behaviour for records "<object> <slot>(<arguments>)" in
// unexpectedCalls and answers 7 (a result no host gives; null for a pointer); slots beyond the
// declared ones record "<object> <slot>".
#include "tests/formats/aax_host_interfaces.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace aaxtest {

using Result = int32_t;

// Short names the tests use, over the host-side declarations.
namespace acf {
using Result = int32_t;
inline constexpr Result success = ACF_OK;
inline constexpr Result noSuchInterface = ACF_E_NOINTERFACE;
inline constexpr size_t findInterfaceEntry = 0;
inline constexpr size_t retainEntry = 1;
inline constexpr size_t releaseEntry = 2;
using Uid = acfUID;
using ChunkRecord = AAX_SPlugInChunk;
inline constexpr size_t chunkHeaderSize = sizeof(AAX_SPlugInChunkHeader);
using Point = AAX_Point;
using CreateCallback = AAXCreateObjectProc;
using ProcessProcedure = AAX_CProcessProc;
inline constexpr int32_t effectParametersKind = kAAX_ProcPtrID_Create_EffectParameters;
inline constexpr int32_t effectGuiKind = kAAX_ProcPtrID_Create_EffectGUI;
namespace aax {
inline constexpr Result nullObject = AAX_ERROR_NULL_OBJECT;
inline constexpr Result unimplemented = AAX_ERROR_UNIMPLEMENTED;
} // namespace aax
// The fields of the instance context the plug-in declares.
namespace context {
inline constexpr int32_t audioInputs = 0;
inline constexpr int32_t audioOutputs = 1;
inline constexpr int32_t bufferLength = 2;
inline constexpr int32_t instance = 7;
} // namespace context

// Calls slot `entry` of an object with the object first, R and Args as the caller promises.
template <typename R, typename... Args>
R callEntry(const void* object, size_t entry, Args... args)
{
    using Function = R (*)(void*, Args...);
    const void* const* table = *static_cast<const void* const* const*>(object);
    Function function;
    std::memcpy(&function, &table[entry], sizeof function);
    return function(const_cast<void*>(object), args...);
}
} // namespace acf

class FakeHost;

// Every fake starts with its table; the host owns it.
struct FakeObject {
    const void* const* table;
    FakeHost* host;
    std::string name;
    int32_t references;
    int32_t baseline; // references the host itself holds
    std::vector<std::pair<acfIID, FakeObject*>> interfaces;
    void* payload = nullptr; // what the object records into
};

template <typename Object>
Object& as(void* self)
{
    return *static_cast<Object*>(self);
}

// A table of 32 entries: lookup, retain and release, then the given slots; all others record that
// they were called.
using Table = std::array<const void*, 32>;

template <typename Function>
const void* tableEntry(Function function)
{
    return reinterpret_cast<const void*>(function);
}

// A slot of a declared host table and what fills it; the function must have the slot's type.
struct SlotEntry {
    size_t slot;
    const void* function;
};
template <typename Interface, typename Slot, typename Function>
SlotEntry at(Slot Interface::*member, Function function)
{
    static_assert(std::is_same_v<Slot, decltype(+function)>, "the function does not have the slot's type");
    return {slotOf(member), tableEntry(+function)};
}

Table makeTable(std::initializer_list<SlotEntry> entries);

// --- Recording slots --------------------------------------------------------------------------------
void recordCall(const void* self, size_t slot, std::initializer_list<std::string> arguments);

// One argument as a call record shows it: texts quoted, other pointers as ptr or null.
template <typename T>
std::string describeArgument(T value)
{
    if constexpr (std::is_same_v<T, const char*>)
        return value ? "\"" + std::string(value) + "\"" : "null";
    else if constexpr (std::is_pointer_v<T>)
        return value ? "ptr" : "null";
    else if constexpr (std::is_floating_point_v<T>)
        return std::to_string(value).substr(0, 6);
    else
        return std::to_string(value);
}

constexpr int32_t unpreparedAnswer = 7;

template <auto Member, typename R, typename Self, typename... Args>
R recordedCall(Self self, Args... args)
{
    recordCall(self, slotOf(Member), {describeArgument(args)...});
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else if constexpr (!std::is_void_v<R>)
        return static_cast<R>(unpreparedAnswer);
}

template <auto Member, typename R, typename Self, typename... Args>
constexpr auto recorderFor(R (*)(Self, Args...))
{
    return &recordedCall<Member, R, Self, Args...>;
}

template <typename Interface, typename Slot>
Slot slotTypeOf(Slot Interface::*);

// A table whose declared slots `Members` record their calls with their arguments, with the given
// behaviours in place of some of them.
template <auto... Members>
Table recordingTable(std::initializer_list<SlotEntry> behaviours)
{
    Table table = makeTable({SlotEntry{slotOf(Members), tableEntry(recorderFor<Members>(decltype(slotTypeOf(Members)){}))}...});
    for (const SlotEntry& entry : behaviours)
        table.at(entry.slot) = entry.function;
    return table;
}

// --- What the description records ---------------------------------------------------------------
using PropertyList = std::vector<std::pair<int32_t, int32_t>>;

struct RecordedComponent {
    std::vector<std::string> declarations; // in call order
    PropertyList properties;
    acf::ProcessProcedure procedure = nullptr;
    bool attached = false;
};

struct RecordedEffect {
    std::vector<std::string> effectNames;
    uint32_t categoryBits = 0;
    std::vector<RecordedComponent*> components;
    std::map<int32_t, acf::CreateCallback> createCallbacks;
};

struct Recording {
    std::vector<std::string> productNames;
    std::string vendor;
    int32_t version = -1;
    std::string registeredEffectId;
    std::vector<RecordedEffect*> effects;
};

// What a host property map holds: 32-bit properties in the order stored, 64-bit ones by ID.
struct PropertyStore {
    PropertyList properties;
    std::map<int32_t, int64_t> wide;
};

// A host string (laid out as a Windows host's): what the plug-in writes into it.
class HostString {
public:
    HostString();
    explicit HostString(std::string text) : HostString() { text_ = std::move(text); }
    HostString(const HostString&) = delete;
    HostString& operator=(const HostString&) = delete;
    void* object() { return this; }
    const std::string& text() const { return text_; }

private:
    const AAX_IStringTable* table_;
    std::string text_;
};

class FakeHost {
public:
    FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // --- Objects the plug-in is handed ----------------------------------------------------------
    void* hostUnknown() { return unknown_; }
    void* controllerUnknown() { return controller_; }
    void* viewContainerUnknown() { return viewUnknown_; }
    // A view-container unknown that offers no view container.
    void* emptyViewContainerUnknown() { return emptyViewUnknown_; }
    // A view container whose parent is of another kind than an HWND.
    void* foreignViewContainerUnknown() { return foreignViewUnknown_; }

    // --- Controller state -------------------------------------------------------------------------
    float sampleRate = 48000.0f;
    int32_t inputStem = 0x00010002; // stereo
    int32_t outputStem = 0x00010002;
    bool stemsFail = false;
    std::vector<int32_t> latencyReports;
    // The instance the controller belongs to (its effect-parameters interface), for the editor's lookup.
    void setInstance(void* effectParameters);

    // --- Transport ---------------------------------------------------------------------------------
    double tempo = 98.0;
    bool playing = true;
    int64_t position = 4096;

    // --- Automation, view, services ----------------------------------------------------------------
    std::vector<std::string> automation;
    std::vector<acf::Point> sizeRequests;
    Result sizeRequestResult = acf::success;
    void* nativeParent = reinterpret_cast<void*>(uintptr_t{0x5150});
    int32_t hostServicesCreated = 0;

    // --- Description -------------------------------------------------------------------------------
    Recording recording;
    // Every description call answers this (0: accepted).
    Result descriptionResult = acf::success;
    // Whether property maps offer version 3 (64-bit and pointer properties), and component
    // descriptors version 3 (procedures from properties).
    bool propertyMapsHaveV3 = true;
    bool componentDescriptorsHaveV3 = true;
    // Whether the component factory refuses to create anything.
    bool factoryRefuses = false;

    // --- Bookkeeping ---------------------------------------------------------------------------------
    // Fakes whose reference count differs from what the host itself holds.
    std::vector<std::string> unbalancedReferences() const;
    std::vector<std::string> unexpectedCalls;

    FakeObject* make(const std::string& name, const Table& table, int32_t baseline);
    // Makes a further version of `object` that answers `id` (not yet referenced).
    FakeObject* addVersion(FakeObject* object, const acfIID& id, const std::string& name, const Table& table);

private:
    FakeObject* createForPlugin(const acfUID& classId, const acfIID& interfaceId);

    std::deque<FakeObject> objects_;
    std::deque<Table> tables_;
    std::deque<RecordedEffect> effects_;
    std::deque<RecordedComponent> components_;
    std::deque<PropertyStore> maps_;
    FakeObject* unknown_ = nullptr;
    FakeObject* factory_ = nullptr;
    FakeObject* controller_ = nullptr;
    FakeObject* viewUnknown_ = nullptr;
    FakeObject* emptyViewUnknown_ = nullptr;
    FakeObject* foreignViewUnknown_ = nullptr;
    FakeObject* definition_ = nullptr;
    void* instance_ = nullptr;

    friend struct HostEntries;
};

// One plug-in instance as the host drives it: made by the kind-0 create callback and retained,
// initialised with the host's controller, its instance field filled, rendered through the process
// procedure over contexts built here, and uninitialised and released at the end.
class FakeInstance {
public:
    static constexpr size_t maxChannels = 8;

    FakeInstance(FakeHost& host, acf::CreateCallback create, acf::ProcessProcedure process);
    ~FakeInstance();
    FakeInstance(const FakeInstance&) = delete;
    FakeInstance& operator=(const FakeInstance&) = delete;

    void* parameters() const { return parameters_; }
    // Calls slot `entry` of the effect-parameters interface.
    template <typename R, typename... Args>
    R call(size_t entry, Args... args) const
    {
        return acf::callEntry<R>(parameters_, entry, args...);
    }
    // Calls a named slot of the effect-parameters interface.
    template <typename Slot, typename... Args>
    auto invoke(Slot AAX_IACFEffectParametersTable::*member, Args... args) const
    {
        return aaxtest::invoke(parameters_, member, args...);
    }
    // Effect-parameter entries used by many tests.
    Result setValue(const char* id, double value) const
    {
        return invoke(&AAX_IACFEffectParametersTable::SetParameterNormalizedValue, id, value);
    }
    double value(const char* id) const
    {
        double result = -1;
        invoke(&AAX_IACFEffectParametersTable::GetParameterNormalizedValue, id, &result);
        return result;
    }
    // The chunk as a host saves it: the size asked first, a record allocated for it with the size
    // and the three identity fields filled in, then the chunk copied in. Empty when a call fails.
    std::vector<uint8_t> saveChunk(AAX_CTypeID chunkId) const;
    // The chunk handed back (a record as saveChunk made it).
    Result restoreChunk(AAX_CTypeID chunkId, const std::vector<uint8_t>& record) const;
    // What the host puts into the identity fields of a chunk record.
    static constexpr AAX_CTypeID hostManufacturerId = 0x4D717264, hostProductId = 0x40733531, hostTypeId = 0x40733232;

    // The instance field filled in again, as a host does when it restarts the instance's
    // processing (the plug-in switched off and on, a new session rate).
    Result resetFieldData();
    // One audio callback over arrays of channel buffers (allocates nothing).
    void render(float* const* inputs, float* const* outputs, int32_t frames);
    // The instance field as the host holds it.
    const std::array<uint8_t, 8>& privateField() const { return privateField_; }
    // The latency reports the host had when Initialize returned, before the instance field is filled.
    const std::vector<int32_t>& latencyReportsAtInitialize() const { return latencyReportsAtInitialize_; }

private:
    FakeHost& host_;
    acf::ProcessProcedure process_;
    void* parameters_ = nullptr;
    alignas(8) std::array<uint8_t, 8> privateField_{};
    std::vector<int32_t> latencyReportsAtInitialize_;
};

// Channel buffers of one size, with the array of channel pointers a context points to.
struct AudioBuffers {
    AudioBuffers(size_t channels, size_t frames, float fill = 0.0f) : data(channels, std::vector<float>(frames, fill))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float* const* channels() const { return pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

} // namespace aaxtest
