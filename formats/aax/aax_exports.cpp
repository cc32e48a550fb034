// The eight exports of the AAX library: the seven ACF entry points and NorixEnumerateTFX.
// Everything else in it is hidden (exports/aax.map, exports/aax.def). Each export enters its
// body through core/host_entry.h.
#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "engine/zarn_client.h"
#include "formats/aax/aax_entry.h"
#include "formats/aax/aax_host_services.h"
#include "formats/aax/acf_unknown.h"
#include "formats/aax/abi/acf_identifiers.h"

#include <cstdint>
#include <memory>
#include <string>

#ifdef _WIN32
// extern "C" keeps the ACF names unmangled, and dllexport or default visibility keeps them visible
// while the rest of the library is hidden.
#define NORIX_AAX_EXPORT extern "C" __declspec(dllexport)
#else
#define NORIX_AAX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace norix {

// This is the deliverable's client factory: every client this library makes through it is a
// ZarnClient.
std::unique_ptr<Client> makeAaxPluginClient()
{
    return makeClient<zarn::ZarnClient>();
}

} // namespace norix

namespace {

using norix::acf::Result;

// Handed back unchanged by ACFGetSDKVersion.
constexpr uint64_t sdkVersion = 0x0000020300BF7318;

// From ACFStartup with a host until ACFShutdown; start-up and shutdown come from one host thread.
// A plain pointer: a host that unloads without ACFShutdown must not be called from our unload.
norix::AAX_VHostServices* hostServices = nullptr;

// Nulling after delete lets a later startup create a fresh object and makes a repeated drop
// harmless.
void dropHostServices()
{
    delete hostServices;
    hostServices = nullptr;
}

using TfxCallback = int32_t (*)(const char* presetName, const uint8_t* record, uint64_t length, uint64_t userData);

// The collection lives only for this call. The effect is described into it, and on success the
// plug-in definition interface is asked of the host's collection object and written to
// outDefinition. A description failure is returned as is, leaving outDefinition untouched.
Result registerPlugin(void* hostUnknown, void** outDefinition)
{
    return norix::guardedHostCall<Result>(norix::acf::aax::nullObject, [&] {
        norix::AAX_VCollection collection(hostUnknown);
        Result result = norix::aaxDescribeEffect(collection);
        if (result != norix::acf::success)
            return result;
        if (!outDefinition)
            return norix::acf::aax::nullObject;
        *outDefinition = nullptr;
        void* collectionObject = collection.hostCollection();
        // Any non-zero answer from the host, or a missing collection object, leaves outDefinition
        // null and reports nullObject.
        if (!collectionObject ||
            norix::acf::callEntry<Result>(collectionObject, norix::acf::findInterfaceEntry,
                                          &norix::acf::published::pluginDefinition, outDefinition) != 0) {
            *outDefinition = nullptr;
            return norix::acf::aax::nullObject;
        }
        return norix::acf::success;
    });
}

// No component is registered by index: the out pointer is cleared and 0 is returned for every
// index.
Result registerComponent(void*, uint32_t, void** outComponent)
{
    if (outComponent)
        *outComponent = nullptr;
    return 0;
}

// No class factory is offered, whatever the identifiers.
Result classFactory(void*, const void*, const void*, void** outFactory)
{
    if (outFactory)
        *outFactory = nullptr;
    return norix::acf::aax::unimplemented;
}

Result canUnloadNow(void* /*hostUnknown*/)
{
    // The live object count is the answer, so 0 means the library can unload; 1 is the fallback
    // when the guarded body fails.
    return norix::guardedHostCall<Result>(1, [] { return norix::liveObjectCount(); });
}

Result startUp(void* hostUnknown)
{
    return norix::guardedHostCall<Result>(0, [&] {
        // Only the first non-null startup creates the services, and later ones keep them. A null
        // unknown drops them instead.
        if (hostUnknown && !hostServices)
            hostServices = new norix::AAX_VHostServices(hostUnknown);
        else if (!hostUnknown)
            dropHostServices();
        return 0;
    });
}

Result shutDown(void* /*hostUnknown*/)
{
    return norix::guardedHostCall<Result>(0, [] {
        // Drops the services whatever unknown the host passes.
        dropHostServices();
        return 0;
    });
}

Result sdkVersionOf(uint64_t* outVersion)
{
    return norix::guardedHostCall<Result>(norix::acf::aax::nullObject, [&] {
        if (!outVersion)
            return norix::acf::aax::nullObject;
        *outVersion = sdkVersion;
        return norix::acf::success;
    });
}

void enumerateTfx(TfxCallback callback, uint64_t userData)
{
    // A temporary client supplies the presets. For each index in order, its name and TFX record go
    // to the callback, whose return value is ignored.
    norix::guardedHostCall([&] {
        if (!callback)
            return;
        const std::unique_ptr<norix::Client> client = norix::makeAaxPluginClient();
        std::vector<uint8_t> record;
        const norix::PresetBank& bank = client->presetBank();
        for (int32_t i = 0; i < bank.presetCount(); ++i) {
            // The name is copied so its c_str stays valid through the callback. The record buffer
            // is reused, and buildTfxRecord empties it each time.
            const std::string name(bank.preset(i).name());
            norix::buildTfxRecord(*client, i, record);
            callback(name.c_str(), record.data(), record.size(), userData);
        }
    });
}

} // namespace

// Each export only routes its arguments through hostEntry to the matching body above.
NORIX_AAX_EXPORT Result ACFRegisterPlugin(void* hostUnknown, void** outDefinition)
{
    return norix::hostEntry<&registerPlugin>(hostUnknown, outDefinition);
}

NORIX_AAX_EXPORT Result ACFRegisterComponent(void* hostUnknown, uint32_t index, void** outComponent)
{
    return norix::hostEntry<&registerComponent>(hostUnknown, index, outComponent);
}

NORIX_AAX_EXPORT Result ACFGetClassFactory(void* hostUnknown, const void* classId, const void* interfaceId,
                                           void** outFactory)
{
    return norix::hostEntry<&classFactory>(hostUnknown, classId, interfaceId, outFactory);
}

NORIX_AAX_EXPORT Result ACFCanUnloadNow(void* hostUnknown)
{
    return norix::hostEntry<&canUnloadNow>(hostUnknown);
}

NORIX_AAX_EXPORT Result ACFStartup(void* hostUnknown)
{
    return norix::hostEntry<&startUp>(hostUnknown);
}

NORIX_AAX_EXPORT Result ACFShutdown(void* hostUnknown)
{
    return norix::hostEntry<&shutDown>(hostUnknown);
}

NORIX_AAX_EXPORT Result ACFGetSDKVersion(uint64_t* outVersion)
{
    return norix::hostEntry<&sdkVersionOf>(outVersion);
}

NORIX_AAX_EXPORT void NorixEnumerateTFX(TfxCallback callback, uint64_t userData)
{
    norix::hostEntry<&enumerateTfx>(callback, userData);
}
