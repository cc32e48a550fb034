/*
 * Provides a fake host for driving an AAX plug-in in tests. Each host-side interface is a
 * FakeObject whose 32-slot function table comes from makeTable. Slots 0 to 2 do interface lookup
 * and reference counting. Every other slot either records an unexpected call or runs a scripted
 * behaviour that writes into the host's recording, its counters or the object's payload.
 * FakeHost's constructor builds the root unknowns and their versioned interfaces, and
 * createForPlugin answers the plug-in's factory requests. FakeInstance then takes a created
 * effect-parameters object through initialization, chunk save and restore, rendering and teardown.
 * unbalancedReferences compares each object's reference count with its baseline to find leaks or
 * over-releases.
 */
#include "tests/formats/aax_fake_host.h"

#include <cstdio>

namespace aaxtest {

// Formats the call as the object name, the slot and the arguments in parentheses, and appends it
// to the host's unexpectedCalls. For example, object "collection", slot 7 and arguments {"a", "b"}
// give "collection 7(a, b)", while no arguments give "collection 7()".
void recordCall(const void* self, size_t slot, std::initializer_list<std::string> arguments)
{
    const auto& object = *static_cast<const FakeObject*>(self);
    std::string call = object.name + " " + std::to_string(slot) + "(";
    for (const std::string& argument : arguments)
        call += (call.back() == '(' ? "" : ", ") + argument;
    object.host->unexpectedCalls.push_back(call + ")");
}

namespace {

// Records only the name and the slot, with no parentheses, so these entries can be told apart from
// those made by recordCall.
void recordUnexpected(void* self, size_t slot)
{
    auto& object = as<FakeObject>(self);
    object.host->unexpectedCalls.push_back(object.name + " " + std::to_string(slot));
}

// Expands the index pack into one lambda per slot. Each lambda uses its index as a template
// constant rather than a capture, so unary + can turn it into a plain function pointer. Every slot
// records itself and answers unpreparedAnswer.
template <size_t... I>
Table unexpectedEntries(std::index_sequence<I...>)
{
    return {tableEntry(+[](void* self) -> Result {
        recordUnexpected(self, I);
        return unpreparedAnswer;
    })...};
}

// Searches the object's interface list in order, so with duplicate ids the first entry wins. The
// reference added belongs to the returned target, not to self, and the caller must release it.
// *out is cleared first, so a miss leaves it null.
ACFRESULT findInterface(void* self, const acfIID* id, void** out)
{
    auto& object = as<FakeObject>(self);
    *out = nullptr;
    for (auto& [known, target] : object.interfaces) {
        if (known == *id) {
            ++target->references;
            *out = target;
            return ACF_OK;
        }
    }
    return ACF_E_NOINTERFACE;
}

// Only counts references; nothing is freed at zero, because the host owns every object. A count
// driven below zero comes back wrapped, so -1 is returned as 4294967295.
uint32_t retain(void* self)
{
    return static_cast<uint32_t>(++as<FakeObject>(self).references);
}

uint32_t release(void* self)
{
    return static_cast<uint32_t>(--as<FakeObject>(self).references);
}

FakeHost& hostOf(void* self)
{
    return *as<FakeObject>(self).host;
}

// Sixteen chars hold the at most eight lowercase hex digits of a uint32 plus the terminator. There
// is no prefix, so 255 gives "ff".
std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

} // namespace

// Starts with all 32 slots recording unexpected calls, then fills slots 0 to 2 with the lookup and
// counting functions. The given entries are applied in order, so a later entry for the same slot
// overrides an earlier one, and it can also replace slots 0 to 2. table.at rejects a slot index
// beyond the table.
Table makeTable(std::initializer_list<SlotEntry> entries)
{
    Table table = unexpectedEntries(std::make_index_sequence<32>{});
    table[0] = tableEntry(&findInterface);
    table[1] = tableEntry(&retain);
    table[2] = tableEntry(&release);
    for (const SlotEntry& entry : entries)
        table.at(entry.slot) = entry.function;
    return table;
}

// --- Host string --------------------------------------------------------------------------------------

namespace {

// Mirrors HostString's memory: the table pointer first, then the text. textOf reinterprets any
// string handed to the table through this layout.
struct HostStringLayout {
    const AAX_IStringTable* table;
    std::string text;
};

// Casts away const so that the read-only slots, which receive const pointers, can share one
// accessor with the writing slots.
std::string& textOf(const void* self)
{
    return const_cast<HostStringLayout*>(static_cast<const HostStringLayout*>(self))->text;
}

// The slots, in order: a no-op taking a uint32, the text length, a fixed maximum of 0x7FFFFFFF
// (the largest int32), the C string, two setters that store "(null)" for a null pointer, and a
// copy from another string. The c_str pointer stays valid only until the text is next set.
const AAX_IStringTable hostStringTable{
    +[](void*, uint32_t) {},
    +[](const void* self) { return static_cast<uint32_t>(textOf(self).size()); },
    +[](const void*) { return uint32_t{0x7FFFFFFF}; },
    +[](const void* self) { return textOf(self).c_str(); },
    +[](void* self, const char* text) { textOf(self) = text ? text : "(null)"; },
    +[](void* self, const char* text) -> void* {
        // Returns self rather than a new object, so the caller keeps working with the same string.
        textOf(self) = text ? text : "(null)";
        return self;
    },
    +[](void* self, const void* other) -> void* {
        // The other string is read through the same layout, so it must also be one whose table is
        // hostStringTable.
        textOf(self) = textOf(other);
        return self;
    },
};

} // namespace

// Every HostString shares the one static table. The assertion checks that the text sits directly
// after a single pointer, which is where textOf looks for it.
HostString::HostString() : table_(&hostStringTable)
{
    static_assert(offsetof(HostStringLayout, text) == sizeof(void*));
}

// --- Host objects -----------------------------------------------------------------------------------

// The slots of the host objects, each a plain function over the object.
struct HostEntries {
    using Factory = IACFComponentFactoryTable;
    using Collection = AAX_IACFCollectionTable;
    using Effect = AAX_IACFEffectDescriptorTable;
    using Component = AAX_IACFComponentDescriptorTable;
    using Map = AAX_IACFPropertyMapTable;
    using Controller = AAX_IACFControllerTable;
    using Transport = AAX_IACFTransportTable;
    using Delegate = AAX_IACFAutomationDelegateTable;
    using View = AAX_IACFViewContainerTable;

    // Only CreateComponent has behaviour. It ignores the outer-object argument and delegates to
    // createForPlugin, returning ACF_E_NOINTERFACE with *out set to null when nothing is created.
    static Table factory()
    {
        return recordingTable<&Factory::CreateComponent, &Factory::CreateInstance, &Factory::GetClassFactory,
                              &Factory::FindDefinition, &Factory::EnumDefinitions>({at(&Factory::CreateComponent,
                             [](void* self, const acfUID* classId, void*, const acfIID* interfaceId, void** out) -> ACFRESULT {
                                 FakeObject* created = hostOf(self).createForPlugin(*classId, *interfaceId);
                                 *out = created;
                                 return created ? ACF_OK : ACF_E_NOINTERFACE;
                             })});
    }

    // --- Description ---------------------------------------------------------------------------------
    static Result describe(void* self) { return hostOf(self).descriptionResult; }
    // The payload casts below assume that createForPlugin stored a payload of the matching type,
    // or that addVersion copied it from the object that owns it.
    static Recording& recording(void* self) { return hostOf(self).recording; }
    static RecordedEffect& effect(void* self) { return *static_cast<RecordedEffect*>(as<FakeObject>(self).payload); }
    static RecordedComponent& component(void* self)
    {
        return *static_cast<RecordedComponent*>(as<FakeObject>(self).payload);
    }
    static PropertyStore& store(void* self) { return *static_cast<PropertyStore*>(as<FakeObject>(self).payload); }
    // Every describing slot returns the host's single descriptionResult, so a test can make all
    // description calls fail at once by setting it.
    static Result declare(void* self, std::string text)
    {
        component(self).declarations.push_back(std::move(text));
        return describe(self);
    }

    static Table collection(std::initializer_list<SlotEntry> behaviours = {})
    {
        return recordingTable<&Collection::DefineAttribute, &Collection::GetAttributeInfo, &Collection::CopyAttribute,
                              &Collection::InitializePlugin, &Collection::AddEffect, &Collection::SetManufacturerName,
                              &Collection::AddPackageName, &Collection::SetPackageVersion, &Collection::SetProperties>(behaviours);
    }

    // Collections keep no payload; their behaviours write straight into the host's recording.
    // AddEffect marks a null descriptor in the stored id, so id "fx" with no descriptor is
    // recorded as "fx (no descriptor)".
    static Table describingCollection()
    {
        return collection({
            at(&Collection::AddEffect, [](void* self, const char* id, void* effect) -> Result {
                recording(self).registeredEffectId = std::string(id) + (effect ? "" : " (no descriptor)");
                return describe(self);
            }),
            at(&Collection::SetManufacturerName, [](void* self, const char* name) -> Result {
                recording(self).vendor = name;
                return describe(self);
            }),
            at(&Collection::AddPackageName, [](void* self, const char* name) -> Result {
                recording(self).productNames.push_back(name);
                return describe(self);
            }),
            at(&Collection::SetPackageVersion, [](void* self, uint32_t version) -> Result {
                // The unsigned version is stored as signed, so 0x80000000 is recorded as
                // -2147483648.
                recording(self).version = static_cast<int32_t>(version);
                return describe(self);
            }),
        });
    }

    static Table effectDescriptor(std::initializer_list<SlotEntry> behaviours = {})
    {
        return recordingTable<&Effect::AddComponent, &Effect::AddName, &Effect::AddCategory,
                              &Effect::AddCategoryBypassParameter, &Effect::AddProcPtr, &Effect::SetProperties,
                              &Effect::AddResourceInfo, &Effect::AddMeterDescription, &Effect::AddControlMIDINode>(behaviours);
    }

    // AddComponent ignores a null component but still returns the description result. Otherwise it
    // treats the argument as a FakeObject created by createForPlugin and marks its payload
    // attached. AddCategory ORs its bits in, so 0x1 followed by 0x4 leaves 0x5. AddProcPtr keys
    // callbacks by kind, so a second pointer of the same kind replaces the first.
    static Table describingEffect()
    {
        return effectDescriptor({
            at(&Effect::AddComponent, [](void* self, void* component) -> Result {
                if (component) {
                    auto* recorded = static_cast<RecordedComponent*>(as<FakeObject>(component).payload);
                    recorded->attached = true;
                    effect(self).components.push_back(recorded);
                }
                return describe(self);
            }),
            at(&Effect::AddName, [](void* self, const char* name) -> Result {
                effect(self).effectNames.push_back(name);
                return describe(self);
            }),
            at(&Effect::AddCategory, [](void* self, uint32_t bits) -> Result {
                effect(self).categoryBits |= bits;
                return describe(self);
            }),
            at(&Effect::AddProcPtr, [](void* self, void* callback, int32_t kind) -> Result {
                effect(self).createCallbacks[kind] = reinterpret_cast<acf::CreateCallback>(callback);
                return describe(self);
            }),
        });
    }

    static Table componentDescriptor(std::initializer_list<SlotEntry> behaviours = {})
    {
        return recordingTable<&Component::Clear, &Component::AddReservedField, &Component::AddAudioIn,
                              &Component::AddAudioOut, &Component::AddAudioBufferLength, &Component::AddSampleRate,
                              &Component::AddClock, &Component::AddSideChainIn, &Component::AddDataInPort,
                              &Component::AddAuxOutputStem, &Component::AddPrivateData, &Component::AddDmaInstance,
                              &Component::AddMIDINode, &Component::AddProcessProc_Native, &Component::AddProcessProc_TI,
                              &Component::AddMeters, &Component::AddTemporaryData, &Component::AddProcessProc>(behaviours);
    }

    // Each behaviour appends one text declaration. For example, AddPrivateData with field 3, 8
    // bytes and options 0 records "private 3 8 0", and AddMIDINode prints its mask in hex, so a
    // mask of 255 appears as "ff".
    static Table describingComponent()
    {
        return componentDescriptor({
            at(&Component::AddAudioIn, [](void* self, int32_t field) { return declare(self, "inputs " + std::to_string(field)); }),
            at(&Component::AddAudioOut, [](void* self, int32_t field) { return declare(self, "outputs " + std::to_string(field)); }),
            at(&Component::AddAudioBufferLength,
               [](void* self, int32_t field) { return declare(self, "length " + std::to_string(field)); }),
            at(&Component::AddPrivateData, [](void* self, int32_t field, int32_t bytes, uint32_t options) {
                return declare(self, "private " + std::to_string(field) + " " + std::to_string(bytes) + " " +
                                         std::to_string(options));
            }),
            at(&Component::AddMIDINode, [](void* self, int32_t field, int32_t kind, const char* name, uint32_t mask) {
                return declare(self, "midi " + std::to_string(field) + " " + std::to_string(kind) + " " + name + " " +
                                         hex(mask));
            }),
            at(&Component::AddProcessProc_Native, [](void* self, AAX_CProcessProc procedure, void* map, void* init,
                                                     void* background, AAX_CSelector* procedureId) -> Result {
                // Copies the map's properties at the time of the call, so properties added to the
                // map afterwards are not seen. Any of the three extra arguments being non-null is
                // noted by one shared declaration.
                RecordedComponent& recorded = component(self);
                recorded.procedure = procedure;
                if (map)
                    recorded.properties = store(map).properties;
                if (init || background || procedureId)
                    recorded.declarations.push_back("procedure with extras");
                return describe(self);
            }),
        });
    }

    // 32-bit properties are kept in a list: AddProperty appends and GetProperty returns the first
    // match, so re-adding an id keeps the earlier value. 64-bit properties are kept in a keyed
    // map, where re-adding overwrites. All versions of one map share a single store through the
    // copied payload.
    static Table propertyMap()
    {
        return recordingTable<&Map::GetProperty, &Map::AddProperty, &Map::RemoveProperty, &Map::AddPropertyWithIDArray,
                              &Map::GetPropertyWithIDArray, &Map::GetProperty64, &Map::AddProperty64>({
            at(&Map::GetProperty, [](void* self, int32_t id, int32_t* value) -> AAX_CBoolean {
                for (auto& [known, stored] : store(self).properties) {
                    if (known == id) {
                        *value = stored;
                        return 1;
                    }
                }
                return 0;
            }),
            at(&Map::AddProperty, [](void* self, int32_t id, int32_t value) -> Result {
                store(self).properties.emplace_back(id, value);
                return describe(self);
            }),
            at(&Map::GetProperty64, [](void* self, int32_t id, int64_t* value) -> AAX_CBoolean {
                const auto found = store(self).wide.find(id);
                if (found == store(self).wide.end())
                    return 0;
                *value = found->second;
                return 1;
            }),
            at(&Map::AddProperty64, [](void* self, int32_t id, int64_t value) -> Result {
                store(self).wide[id] = value;
                return describe(self);
            }),
        });
    }

    // --- Run time ------------------------------------------------------------------------------------
    static Table controllerUnknown()
    {
        // The editor finds its instance through the controller.
        return makeTable({at(&IACFUnknownTable::QueryInterface, [](void* self, const acfIID* id, void** out) -> ACFRESULT {
            FakeHost& host = hostOf(self);
            // The lookup is forwarded only while an instance is set, from FakeInstance's
            // constructor until its destructor. The instance's own QueryInterface then does the
            // counting; any other id falls back to the controller's interface list.
            if (*id == uid::IAAXEffectParametersV1 && host.instance_)
                return invoke(host.instance_, &IACFUnknownTable::QueryInterface, id, out);
            return findInterface(self, id, out);
        })});
    }

    // When stemsFail is set, the error is returned and *out is left unwritten.
    static Result stemsOr(void* self, int32_t value, int32_t* out)
    {
        if (hostOf(self).stemsFail)
            return AAX_ERROR_NULL_OBJECT;
        *out = value;
        return AAX_SUCCESS;
    }

    static Table controller(std::initializer_list<SlotEntry> behaviours = {})
    {
        return recordingTable<
            &Controller::GetEffectID, &Controller::GetSampleRate, &Controller::GetInputStemFormat,
            &Controller::GetOutputStemFormat, &Controller::GetSignalLatency, &Controller::GetCycleCount,
            &Controller::GetTODLocation, &Controller::SetSignalLatency, &Controller::SetCycleCount, &Controller::PostPacket,
            &Controller::GetCurrentMeterValue, &Controller::GetMeterPeakValue, &Controller::ClearMeterPeakValue,
            &Controller::GetMeterClipped, &Controller::ClearMeterClipped, &Controller::GetMeterCount,
            &Controller::GetNextMIDIPacket, &Controller::SendNotification, &Controller::GetHybridSignalLatency,
            &Controller::GetCurrentAutomationTimestamp, &Controller::GetHostName, &Controller::GetPlugInTargetPlatform,
            &Controller::GetIsAudioSuite>(behaviours);
    }

    // Only version 1 of the controller gets these behaviours; versions 2 and 3 are built from the
    // plain recording table. SetSignalLatency appends every report, and FakeInstance snapshots the
    // list right after Initialize.
    static Table sessionController()
    {
        return controller({
            at(&Controller::GetSampleRate, [](void* self, float* rate) -> Result {
                *rate = hostOf(self).sampleRate;
                return AAX_SUCCESS;
            }),
            at(&Controller::GetInputStemFormat, [](void* self, int32_t* stem) { return stemsOr(self, hostOf(self).inputStem, stem); }),
            at(&Controller::GetOutputStemFormat, [](void* self, int32_t* stem) { return stemsOr(self, hostOf(self).outputStem, stem); }),
            at(&Controller::SetSignalLatency, [](void* self, int32_t frames) -> Result {
                hostOf(self).latencyReports.push_back(frames);
                return AAX_SUCCESS;
            }),
        });
    }

    static Table transport(std::initializer_list<SlotEntry> behaviours = {})
    {
        return recordingTable<&Transport::GetCurrentTempo, &Transport::GetCurrentMeter, &Transport::IsTransportPlaying,
                              &Transport::GetCurrentTickPosition, &Transport::GetCurrentLoopPosition,
                              &Transport::GetCurrentNativeSampleLocation, &Transport::GetCustomTickPosition,
                              &Transport::GetBarBeatPosition, &Transport::GetTicksPerQuarter,
                              &Transport::GetCurrentTicksPerBeat, &Transport::GetTimelineSelectionStartPosition,
                              &Transport::GetTimeCodeInfo, &Transport::GetFeetFramesInfo, &Transport::IsMetronomeEnabled>(
            behaviours);
    }

    // As with the controller, only version 1 of the transport answers. The values are read from
    // the host at each call, so a test can change them between calls.
    static Table sessionTransport()
    {
        return transport({
            at(&Transport::GetCurrentTempo, [](void* self, double* tempo) -> Result {
                *tempo = hostOf(self).tempo;
                return AAX_SUCCESS;
            }),
            at(&Transport::IsTransportPlaying, [](void* self, bool* playing) -> Result {
                *playing = hostOf(self).playing;
                return AAX_SUCCESS;
            }),
            at(&Transport::GetCurrentNativeSampleLocation, [](void* self, int64_t* position) -> Result {
                *position = hostOf(self).position;
                return AAX_SUCCESS;
            }),
        });
    }

    // Each delegate call appends one line. std::to_string prints doubles with six decimals, so
    // posting 0.5 for id "g" records "post g 0.500000". PostCurrentValue and GetTouchState are
    // left to the recording table.
    static Result automate(void* self, std::string text)
    {
        hostOf(self).automation.push_back(std::move(text));
        return AAX_SUCCESS;
    }

    static Table automationDelegate()
    {
        return recordingTable<&Delegate::RegisterParameter, &Delegate::UnregisterParameter, &Delegate::PostSetValueRequest,
                              &Delegate::PostCurrentValue, &Delegate::PostTouchRequest, &Delegate::PostReleaseRequest,
                              &Delegate::GetTouchState>({
            at(&Delegate::RegisterParameter, [](void* self, const char* id) { return automate(self, std::string("register ") + id); }),
            at(&Delegate::UnregisterParameter, [](void* self, const char* id) { return automate(self, std::string("unregister ") + id); }),
            at(&Delegate::PostSetValueRequest, [](void* self, const char* id, double value) {
                return automate(self, std::string("post ") + id + " " + std::to_string(value));
            }),
            at(&Delegate::PostTouchRequest, [](void* self, const char* id) { return automate(self, std::string("touch ") + id); }),
            at(&Delegate::PostReleaseRequest, [](void* self, const char* id) { return automate(self, std::string("release ") + id); }),
        });
    }

    static Table viewContainer(std::initializer_list<SlotEntry> behaviours = {})
    {
        return recordingTable<&View::GetType, &View::GetPtr, &View::GetModifiers, &View::SetViewSize,
                              &View::HandleParameterMouseDown, &View::HandleParameterMouseDrag,
                              &View::HandleParameterMouseUp, &View::HandleMultipleParametersMouseDown,
                              &View::HandleMultipleParametersMouseDrag, &View::HandleMultipleParametersMouseUp>(behaviours);
    }

    // No behaviours are given, so all three slots only record the call.
    static Table hostServices()
    {
        return recordingTable<&AAX_IACFHostServicesTable::Assert, &AAX_IACFHostServicesTable::Trace,
                              &AAX_IACFHostServicesTable::StackTrace>({});
    }

    // The int32 overload gives the container its behaviours; calling viewContainer() with no
    // argument picks the behaviour-less overload above. Any kind other than HWND reports type 1.
    // Both variants return the host's nativeParent and record each requested size before returning
    // sizeRequestResult.
    static Table viewContainer(int32_t kind)
    {
        static constexpr auto parent = [](void* self) -> void* { return hostOf(self).nativeParent; };
        static constexpr auto size = [](void* self, AAX_Point* point) -> Result {
            hostOf(self).sizeRequests.push_back(*point);
            return hostOf(self).sizeRequestResult;
        };
        if (kind == AAX_eViewContainer_Type_HWND)
            return viewContainer({at(&View::GetType, [](void*) { return AAX_eViewContainer_Type_HWND; }),
                                  at(&View::GetPtr, parent), at(&View::SetViewSize, size)});
        return viewContainer({at(&View::GetType, [](void*) { return int32_t{1}; }), at(&View::GetPtr, parent),
                              at(&View::SetViewSize, size)});
    }
};

// Root objects start with a count of 1 and a baseline of 1, so they balance only when every
// reference the plug-in takes is released. The controller unknown also exposes the factory next to
// its versioned interfaces. The empty view unknown has no interfaces, so every lookup on it fails.
FakeHost::FakeHost()
{
    unknown_ = make("host unknown", makeTable({}), 1);
    factory_ = make("component factory", HostEntries::factory(), 1);
    unknown_->interfaces = {{uid::IACFComponentFactory, factory_}};
    definition_ = make("plug-in definition", makeTable({}), 1);

    controller_ = make("controller unknown", HostEntries::controllerUnknown(), 1);
    controller_->interfaces = {{uid::IACFComponentFactory, factory_}};
    addVersion(controller_, uid::IAAXControllerV1, "controller", HostEntries::sessionController());
    addVersion(controller_, uid::IAAXControllerV2, "controller 2", HostEntries::controller());
    addVersion(controller_, uid::IAAXControllerV3, "controller 3", HostEntries::controller());
    addVersion(controller_, uid::IAAXTransportV1, "transport", HostEntries::sessionTransport());
    addVersion(controller_, uid::IAAXTransportV2, "transport 2", HostEntries::transport());
    addVersion(controller_, uid::IAAXAutomationDelegateV1, "automation delegate", HostEntries::automationDelegate());

    viewUnknown_ = make("view unknown", makeTable({}), 1);
    addVersion(viewUnknown_, uid::IAAXViewContainerV1, "view container", HostEntries::viewContainer(AAX_eViewContainer_Type_HWND));
    addVersion(viewUnknown_, uid::IAAXViewContainerV2, "view container 2", HostEntries::viewContainer());
    foreignViewUnknown_ = make("foreign view unknown", makeTable({}), 1);
    addVersion(foreignViewUnknown_, uid::IAAXViewContainerV1, "foreign view container", HostEntries::viewContainer(1));
    emptyViewUnknown_ = make("empty view unknown", makeTable({}), 1);
}

// Keeps a copy of the table and points the new object at that copy's data. Each object starts with
// one reference, so a plug-in-created object with baseline 0 balances after one release.
FakeObject* FakeHost::make(const std::string& name, const Table& table, int32_t baseline)
{
    tables_.push_back(table);
    objects_.push_back(FakeObject{tables_.back().data(), this, name, 1, baseline, {}});
    return &objects_.back();
}

// A version starts at zero references because findInterface adds one on each lookup, so every
// lookup must be matched by a release. It shares the owner's payload as it is at this call, so the
// payload must be set first.
FakeObject* FakeHost::addVersion(FakeObject* object, const acfIID& id, const std::string& name, const Table& table)
{
    FakeObject* version = make(name, table, 0);
    version->references = 0;
    version->payload = object->payload;
    object->interfaces.emplace_back(id, version);
    return version;
}

FakeObject* FakeHost::createForPlugin(const acfUID& classId, const acfIID& interfaceId)
{
    // factoryRefuses makes every request fail before anything is counted or created.
    if (factoryRefuses)
        return nullptr;
    if (classId == uid::CompHostServices) {
        // The count rises even when the requested interface is not supported and null is returned.
        ++hostServicesCreated;
        if (interfaceId == uid::IAAXHostServicesV1)
            return make("host services", HostEntries::hostServices(), 0);
        if (interfaceId == uid::IAAXHostServicesV2)
            return make("host services 2", HostEntries::hostServices(), 0);
        return nullptr;
    }
    if (classId == uid::CompCollection && interfaceId == uid::IAAXCollectionV1) {
        FakeObject* collection = make("collection", HostEntries::describingCollection(), 0);
        // Every collection exposes the one shared definition object, whose baseline is 1. Each
        // lookup of it from a collection must therefore be released.
        collection->interfaces = {{uid::IACFPluginDefinition, definition_}};
        return collection;
    }
    if (classId == uid::CompEffectDescriptor && interfaceId == uid::IAAXEffectDescriptorV1) {
        FakeObject* effect = make("effect descriptor", HostEntries::describingEffect(), 0);
        // The effect record is also listed in the host's recording, while component and map
        // payloads are reachable only through their objects.
        effects_.emplace_back();
        effect->payload = &effects_.back();
        recording.effects.push_back(&effects_.back());
        addVersion(effect, uid::IAAXEffectDescriptorV2, "effect descriptor 2", HostEntries::effectDescriptor());
        return effect;
    }
    if (classId == uid::CompComponentDescriptor && interfaceId == uid::IAAXComponentDescriptorV1) {
        FakeObject* component = make("component descriptor", HostEntries::describingComponent(), 0);
        components_.emplace_back();
        component->payload = &components_.back();
        addVersion(component, uid::IAAXComponentDescriptorV2, "component descriptor 2", HostEntries::componentDescriptor());
        if (componentDescriptorsHaveV3)
            addVersion(component, uid::IAAXComponentDescriptorV3, "component descriptor 3", HostEntries::componentDescriptor());
        return component;
    }
    if (classId == uid::CompPropertyMap && interfaceId == uid::IAAXPropertyMapV1) {
        FakeObject* map = make("property map", HostEntries::propertyMap(), 0);
        maps_.emplace_back();
        map->payload = &maps_.back();
        addVersion(map, uid::IAAXPropertyMapV2, "property map 2", HostEntries::propertyMap());
        if (propertyMapsHaveV3)
            addVersion(map, uid::IAAXPropertyMapV3, "property map 3", HostEntries::propertyMap());
        return map;
    }
    // A known class asked for a different interface also ends here.
    return nullptr;
}

void FakeHost::setInstance(void* effectParameters)
{
    instance_ = effectParameters;
}

// Reports each object's name with its count minus its baseline. A count of 3 against a baseline of
// 1 gives "name 2", and an over-release shows a negative difference.
std::vector<std::string> FakeHost::unbalancedReferences() const
{
    std::vector<std::string> unbalanced;
    for (const FakeObject& object : objects_) {
        if (object.references != object.baseline)
            unbalanced.push_back(object.name + " " + std::to_string(object.references - object.baseline));
    }
    return unbalanced;
}

// --- Instance -------------------------------------------------------------------------------------------

namespace {
using Parameters = AAX_IACFEffectParametersTable;
} // namespace

// When create returns null, the remaining steps are skipped and the destructor does nothing. The
// instance is registered with the host before Initialize, so the controller can forward
// effect-parameter lookups while Initialize is still running.
FakeInstance::FakeInstance(FakeHost& host, acf::CreateCallback create, acf::ProcessProcedure process)
    : host_(host), process_(process), parameters_(create())
{
    if (!parameters_)
        return;
    invoke(&Parameters::AddRef);
    host_.setInstance(parameters_);
    invoke(&Parameters::Initialize, host_.controllerUnknown());
    latencyReportsAtInitialize_ = host_.latencyReports;
    resetFieldData();
}

// Hands the plug-in the instance's private field buffer under the instance context index, with a
// fixed length of 8.
Result FakeInstance::resetFieldData()
{
    return invoke(&Parameters::ResetFieldData, acf::context::instance, static_cast<void*>(privateField_.data()), uint32_t{8});
}

// Reverses the constructor: Uninitialize while the controller can still reach the instance, then
// clear it so lookups stop forwarding, then drop the reference taken by AddRef.
FakeInstance::~FakeInstance()
{
    if (!parameters_)
        return;
    invoke(&Parameters::Uninitialize);
    host_.setInstance(nullptr);
    invoke(&Parameters::Release);
}

// Returns an empty vector if the size query fails, the size is zero, or it exceeds 1 << 24
// (16777216 bytes). Otherwise it allocates a header plus size bytes and prefills the header fields
// before asking the plug-in for the chunk.
std::vector<uint8_t> FakeInstance::saveChunk(AAX_CTypeID chunkId) const
{
    uint32_t size = 0;
    if (invoke(&Parameters::GetChunkSize, chunkId, &size) != AAX_SUCCESS || size == 0 || size > (1u << 24))
        return {};
    std::vector<uint8_t> record(sizeof(AAX_SPlugInChunkHeader) + size, 0xEE); // garbage the plug-in must replace
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = static_cast<int32_t>(size);
    chunk->fManufacturerID = hostManufacturerId;
    chunk->fProductID = hostProductId;
    chunk->fPlugInID = hostTypeId;
    chunk->fChunkID = chunkId;
    if (invoke(&Parameters::GetChunk, chunkId, chunk) != AAX_SUCCESS)
        return {};
    return record;
}

// The record is passed as it is, so it must hold a chunk header followed by the data, as the
// records from saveChunk do.
Result FakeInstance::restoreChunk(AAX_CTypeID chunkId, const std::vector<uint8_t>& record) const
{
    return invoke(&Parameters::SetChunk, chunkId, reinterpret_cast<const AAX_SPlugInChunk*>(record.data()));
}

void FakeInstance::render(float* const* inputs, float* const* outputs, int32_t frames)
{
    // Nine context slots start as null pointers, and only four are filled. The buffer length
    // points at the local frames, so it is valid only during the call.
    std::array<void*, 9> context{};
    context[acf::context::audioInputs] = const_cast<float**>(inputs);
    context[acf::context::audioOutputs] = const_cast<float**>(outputs);
    context[acf::context::bufferLength] = &frames;
    context[acf::context::instance] = privateField_.data();
    void* contexts[] = {context.data()};
    // The procedure receives the begin and end of an array holding a single context.
    process_(contexts, contexts + 1);
}

} // namespace aaxtest
