#pragma once
// A fake ACF host of our own: the host objects an AAX plug-in meets (component factory, collection,
// effect and component descriptors, property maps, controller, transport, automation delegate, view
// container, host services, host strings), each a C-layout table at the entries the plug-in calls.
// It records what the plug-in tells it and counts every reference the plug-in takes, so that a test
// can check that each is given back.
//
// Entries a test does not expect record "unexpected <name> <entry>".
#include "formats/aax/abi/acf_abi.h"
#include "formats/aax/abi/acf_identifiers.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace aaxtest {

namespace acf = norix::acf;
using acf::Result;

class FakeHost;

// Every fake starts with its table; the host owns it.
struct FakeObject {
    const void* const* table;
    FakeHost* host;
    std::string name;
    int32_t references;
    int32_t baseline; // references the host itself holds
    std::vector<std::pair<acf::Uid, FakeObject*>> interfaces;
    void* payload = nullptr; // what the object records into
};

template <typename Object>
Object& as(void* self)
{
    return *static_cast<Object*>(self);
}

using acf::tableEntry;

// A table of 32 entries: lookup, retain and release, then the given entries; all others record
// that they were called.
using Table = std::array<const void*, 32>;

void recordUnexpected(void* self, int entry);

template <size_t... I>
Table unexpectedEntries(std::index_sequence<I...>)
{
    return {tableEntry(+[](void* self) -> Result {
        recordUnexpected(self, static_cast<int>(I));
        return -1;
    })...};
}

inline Result findInterface(void* self, const acf::Uid* id, void** out)
{
    auto& object = as<FakeObject>(self);
    *out = nullptr;
    for (auto& [known, target] : object.interfaces) {
        if (known == *id) {
            ++target->references;
            *out = target;
            return acf::success;
        }
    }
    return acf::noSuchInterface;
}

inline uint32_t retain(void* self)
{
    return static_cast<uint32_t>(++as<FakeObject>(self).references);
}

inline uint32_t release(void* self)
{
    return static_cast<uint32_t>(--as<FakeObject>(self).references);
}

inline Table makeTable(std::initializer_list<std::pair<int, const void*>> entries)
{
    Table table = unexpectedEntries(std::make_index_sequence<32>{});
    table[0] = tableEntry(&findInterface);
    table[1] = tableEntry(&retain);
    table[2] = tableEntry(&release);
    for (auto& [index, function] : entries)
        table[static_cast<size_t>(index)] = function;
    return table;
}

// --- What the description records ---------------------------------------------------------------
struct RecordedComponent {
    std::vector<std::string> declarations; // in call order
    std::vector<std::pair<int32_t, int32_t>> properties;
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

// A host string: what the plug-in writes into it.
class HostString {
public:
    HostString() : table_(tableData().data()) {}
    explicit HostString(std::string text) : HostString() { text_ = std::move(text); }
    void* object() { return this; }
    const std::string& text() const { return text_; }

private:
    static const Table& tableData()
    {
        static const Table table = makeTable({
            {1, tableEntry(+[](void* self) -> uint32_t { return static_cast<uint32_t>(as<HostString>(self).text_.size()); })},
            {3, tableEntry(+[](void* self) -> const char* { return as<HostString>(self).text_.c_str(); })},
            {4, tableEntry(+[](void* self, const char* text) { as<HostString>(self).text_ = text ? text : "(null)"; })},
        });
        return table;
    }
    const void* const* table_;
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

    // --- Bookkeeping ---------------------------------------------------------------------------------
    // Fakes whose reference count differs from what the host itself holds.
    std::vector<std::string> unbalancedReferences() const;
    std::vector<std::string> unexpectedCalls;

    FakeObject* make(const std::string& name, const Table& table, int32_t baseline);

private:
    FakeObject* createForPlugin(const acf::Uid& classId, const acf::Uid& interfaceId);

    std::deque<FakeObject> objects_;
    std::deque<Table> tables_;
    std::deque<RecordedEffect> effects_;
    std::deque<RecordedComponent> components_;
    std::deque<std::vector<std::pair<int32_t, int32_t>>> maps_;
    FakeObject* unknown_ = nullptr;
    FakeObject* factory_ = nullptr;
    FakeObject* controller_ = nullptr;
    FakeObject* controllerV1_ = nullptr;
    FakeObject* viewUnknown_ = nullptr;
    FakeObject* emptyViewUnknown_ = nullptr;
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
    template <typename R, typename... Args>
    R call(size_t entry, Args... args) const
    {
        return acf::callEntry<R>(parameters_, entry, args...);
    }
    // Effect-parameter entries used by many tests.
    Result setValue(const char* id, double value) const { return call<Result>(24, id, value); }
    double value(const char* id) const
    {
        double result = -1;
        call<Result>(23, id, &result);
        return result;
    }

    // One audio callback over arrays of channel buffers (allocates nothing).
    void render(float* const* inputs, float* const* outputs, int32_t frames);
    // The instance field as the host holds it.
    const std::array<uint8_t, 8>& privateField() const { return privateField_; }

private:
    FakeHost& host_;
    acf::ProcessProcedure process_;
    void* parameters_ = nullptr;
    std::array<uint8_t, 8> privateField_{};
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
