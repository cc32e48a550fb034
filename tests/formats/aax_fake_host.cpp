#include "tests/formats/aax_fake_host.h"

#include <cstdio>

namespace aaxtest {

namespace ids = acf::placeholder;

void recordUnexpected(void* self, int entry)
{
    auto& object = as<FakeObject>(self);
    object.host->unexpectedCalls.push_back("unexpected " + object.name + " " + std::to_string(entry));
}

namespace {

FakeHost& hostOf(void* self)
{
    return *as<FakeObject>(self).host;
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

} // namespace

// The entries of the host objects, each a plain function over the object.
struct HostEntries {
    // Component factory, entry 3.
    static Result create(void* self, const acf::Uid* classId, void*, const acf::Uid* interfaceId, void** out)
    {
        FakeObject* created = hostOf(self).createForPlugin(*classId, *interfaceId);
        *out = created;
        return created ? acf::success : acf::noSuchInterface;
    }

    // --- Description ---------------------------------------------------------------------------------
    static Result describe(void* self) { return hostOf(self).descriptionResult; }
    static Recording& recording(void* self) { return hostOf(self).recording; }
    static RecordedEffect& effect(void* self) { return *static_cast<RecordedEffect*>(as<FakeObject>(self).payload); }
    static RecordedComponent& component(void* self)
    {
        return *static_cast<RecordedComponent*>(as<FakeObject>(self).payload);
    }
    static Result declare(void* self, std::string text)
    {
        component(self).declarations.push_back(std::move(text));
        return describe(self);
    }

    static Table collection()
    {
        return makeTable({
            {7, tableEntry(+[](void* self, const char* id, void* effect) -> Result {
                 recording(self).registeredEffectId = std::string(id) + (effect ? "" : " (no descriptor)");
                 return describe(self);
             })},
            {8, tableEntry(+[](void* self, const char* name) -> Result {
                 recording(self).vendor = name;
                 return describe(self);
             })},
            {9, tableEntry(+[](void* self, const char* name) -> Result {
                 recording(self).productNames.push_back(name);
                 return describe(self);
             })},
            {10, tableEntry(+[](void* self, int32_t version) -> Result {
                 recording(self).version = version;
                 return describe(self);
             })},
        });
    }

    static Table effectDescriptor()
    {
        return makeTable({
            {3, tableEntry(+[](void* self, void* component) -> Result {
                 if (component) {
                     auto* recorded = static_cast<RecordedComponent*>(as<FakeObject>(component).payload);
                     recorded->attached = true;
                     effect(self).components.push_back(recorded);
                 }
                 return describe(self);
             })},
            {4, tableEntry(+[](void* self, const char* name) -> Result {
                 effect(self).effectNames.push_back(name);
                 return describe(self);
             })},
            {5, tableEntry(+[](void* self, uint32_t bits) -> Result {
                 effect(self).categoryBits |= bits;
                 return describe(self);
             })},
            {7, tableEntry(+[](void* self, acf::CreateCallback callback, int32_t kind) -> Result {
                 effect(self).createCallbacks[kind] = callback;
                 return describe(self);
             })},
        });
    }

    static Table componentDescriptor()
    {
        return makeTable({
            {5, tableEntry(+[](void* self, int32_t field) { return declare(self, "inputs " + std::to_string(field)); })},
            {6, tableEntry(+[](void* self, int32_t field) { return declare(self, "outputs " + std::to_string(field)); })},
            {7, tableEntry(+[](void* self, int32_t field) { return declare(self, "length " + std::to_string(field)); })},
            {13, tableEntry(+[](void* self, int32_t field, int32_t bytes, int32_t options) {
                 return declare(self, "private " + std::to_string(field) + " " + std::to_string(bytes) + " " +
                                          std::to_string(options));
             })},
            {15, tableEntry(+[](void* self, int32_t field, int32_t kind, const char* name, uint32_t mask) {
                 return declare(self, "midi " + std::to_string(field) + " " + std::to_string(kind) + " " + name + " " +
                                          hex(mask));
             })},
            {16, tableEntry(+[](void* self, acf::ProcessProcedure procedure, void* map, void* init, void* background,
                              uint32_t* procedureId) -> Result {
                 RecordedComponent& recorded = component(self);
                 recorded.procedure = procedure;
                 if (map)
                     recorded.properties =
                         *static_cast<std::vector<std::pair<int32_t, int32_t>>*>(as<FakeObject>(map).payload);
                 if (init || background || procedureId)
                     recorded.declarations.push_back("procedure with extras");
                 return describe(self);
             })},
        });
    }

    static Table propertyMap()
    {
        return makeTable({
            {4, tableEntry(+[](void* self, int32_t id, int32_t value) -> Result {
                 static_cast<std::vector<std::pair<int32_t, int32_t>>*>(as<FakeObject>(self).payload)
                     ->emplace_back(id, value);
                 return describe(self);
             })},
        });
    }

    // --- Run time ------------------------------------------------------------------------------------
    static Table controllerUnknown()
    {
        return makeTable({
            // The editor finds its instance through the controller.
            {0, tableEntry(+[](void* self, const acf::Uid* id, void** out) -> Result {
                 FakeHost& host = hostOf(self);
                 if (*id == ids::effectParametersV1 && host.instance_)
                     return acf::callEntry<Result>(host.instance_, acf::findInterfaceEntry, id, out);
                 return findInterface(self, id, out);
             })},
        });
    }

    static Result stemsOr(void* self, int32_t value, int32_t* out)
    {
        if (hostOf(self).stemsFail)
            return acf::aax::nullObject;
        *out = value;
        return acf::success;
    }

    static Table controller()
    {
        return makeTable({
            {4, tableEntry(+[](void* self, float* rate) -> Result {
                 *rate = hostOf(self).sampleRate;
                 return acf::success;
             })},
            {5, tableEntry(+[](void* self, int32_t* stem) { return stemsOr(self, hostOf(self).inputStem, stem); })},
            {6, tableEntry(+[](void* self, int32_t* stem) { return stemsOr(self, hostOf(self).outputStem, stem); })},
            {10, tableEntry(+[](void* self, int32_t frames) -> Result {
                 hostOf(self).latencyReports.push_back(frames);
                 return acf::success;
             })},
        });
    }

    static Table transport()
    {
        return makeTable({
            {3, tableEntry(+[](void* self, double* tempo) -> Result {
                 *tempo = hostOf(self).tempo;
                 return acf::success;
             })},
            {5, tableEntry(+[](void* self, uint8_t* playing) -> Result {
                 *playing = hostOf(self).playing ? 1 : 0;
                 return acf::success;
             })},
            {8, tableEntry(+[](void* self, int64_t* position) -> Result {
                 *position = hostOf(self).position;
                 return acf::success;
             })},
        });
    }

    static Result automate(void* self, std::string text)
    {
        hostOf(self).automation.push_back(std::move(text));
        return acf::success;
    }

    static Table automationDelegate()
    {
        return makeTable({
            {3, tableEntry(+[](void* self, const char* id) { return automate(self, std::string("register ") + id); })},
            {4, tableEntry(+[](void* self, const char* id) { return automate(self, std::string("unregister ") + id); })},
            {5, tableEntry(+[](void* self, const char* id, double value) {
                 return automate(self, std::string("post ") + id + " " + std::to_string(value));
             })},
            {7, tableEntry(+[](void* self, const char* id) { return automate(self, std::string("touch ") + id); })},
            {8, tableEntry(+[](void* self, const char* id) { return automate(self, std::string("release ") + id); })},
        });
    }

    static Table viewContainer()
    {
        return makeTable({
            {4, tableEntry(+[](void* self) -> void* { return hostOf(self).nativeParent; })},
            {6, tableEntry(+[](void* self, const acf::Point* size) -> Result {
                 hostOf(self).sizeRequests.push_back(*size);
                 return hostOf(self).sizeRequestResult;
             })},
        });
    }
};

FakeHost::FakeHost()
{
    unknown_ = make("host unknown", makeTable({}), 1);
    factory_ = make("component factory", makeTable({{3, tableEntry(&HostEntries::create)}}), 1);
    unknown_->interfaces = {{ids::componentFactory, factory_}};
    definition_ = make("plug-in definition", makeTable({}), 1);

    controller_ = make("controller unknown", HostEntries::controllerUnknown(), 1);
    controllerV1_ = make("controller", HostEntries::controller(), 1);
    FakeObject* transport = make("transport", HostEntries::transport(), 1);
    FakeObject* automation = make("automation delegate", HostEntries::automationDelegate(), 1);
    controller_->interfaces = {{ids::controllerV1, controllerV1_},
                               {ids::componentFactory, factory_},
                               {ids::transportV1, transport},
                               {ids::automationDelegate, automation}};

    viewUnknown_ = make("view unknown", makeTable({}), 1);
    viewUnknown_->interfaces = {{ids::viewContainerV1, make("view container", HostEntries::viewContainer(), 1)}};
    emptyViewUnknown_ = make("empty view unknown", makeTable({}), 1);
}

FakeObject* FakeHost::make(const std::string& name, const Table& table, int32_t baseline)
{
    tables_.push_back(table);
    objects_.push_back(FakeObject{tables_.back().data(), this, name, 1, baseline, {}});
    return &objects_.back();
}

FakeObject* FakeHost::createForPlugin(const acf::Uid& classId, const acf::Uid& interfaceId)
{
    if (classId == ids::hostServicesClass) {
        ++hostServicesCreated;
        return make(interfaceId == ids::hostServicesV1 ? "host services 1" : "host services 2", makeTable({}), 0);
    }
    if (classId == ids::collectionClass && interfaceId == ids::collectionInterface) {
        FakeObject* collection = make("collection", HostEntries::collection(), 0);
        collection->interfaces = {{ids::pluginDefinition, definition_}};
        return collection;
    }
    if (classId == ids::effectDescriptorClass && interfaceId == ids::effectDescriptorV1) {
        FakeObject* effect = make("effect descriptor", HostEntries::effectDescriptor(), 0);
        effects_.emplace_back();
        effect->payload = &effects_.back();
        recording.effects.push_back(&effects_.back());
        return effect;
    }
    if (classId == ids::componentDescriptorClass && interfaceId == ids::componentDescriptorV1) {
        FakeObject* component = make("component descriptor", HostEntries::componentDescriptor(), 0);
        components_.emplace_back();
        component->payload = &components_.back();
        return component;
    }
    if (classId == ids::propertyMapClass && interfaceId == ids::propertyMapV1) {
        FakeObject* map = make("property map", HostEntries::propertyMap(), 0);
        maps_.emplace_back();
        map->payload = &maps_.back();
        return map;
    }
    return nullptr;
}

void FakeHost::setInstance(void* effectParameters)
{
    instance_ = effectParameters;
}

std::vector<std::string> FakeHost::unbalancedReferences() const
{
    std::vector<std::string> unbalanced;
    for (const FakeObject& object : objects_) {
        if (object.references != object.baseline)
            unbalanced.push_back(object.name + " " + std::to_string(object.references - object.baseline));
    }
    return unbalanced;
}

} // namespace aaxtest

namespace aaxtest {

FakeInstance::FakeInstance(FakeHost& host, acf::CreateCallback create, acf::ProcessProcedure process)
    : host_(host), process_(process), parameters_(create())
{
    if (!parameters_)
        return;
    call<uint32_t>(acf::retainEntry);
    host_.setInstance(parameters_);
    call<Result>(3, host_.controllerUnknown());
    call<Result>(32, acf::context::instance, privateField_.data(), uint32_t{8});
}

FakeInstance::~FakeInstance()
{
    if (!parameters_)
        return;
    call<Result>(4);
    host_.setInstance(nullptr);
    call<uint32_t>(acf::releaseEntry);
}

void FakeInstance::render(float* const* inputs, float* const* outputs, int32_t frames)
{
    std::array<void*, 9> context{};
    context[acf::context::audioInputs] = const_cast<float**>(inputs);
    context[acf::context::audioOutputs] = const_cast<float**>(outputs);
    context[acf::context::bufferLength] = &frames;
    context[acf::context::instance] = privateField_.data();
    void* contexts[] = {context.data()};
    process_(contexts, contexts + 1);
}

} // namespace aaxtest
