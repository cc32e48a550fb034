#include "formats/vst3/vst3_module.h"

#include "core/entry_guard.h"
#include "formats/vst3/plugin_factory.h"
#include "formats/vst3/controller_notifier.h"
#include "formats/vst3/vst3_client.h"
#include "formats/vst3/vst3_text.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace norix {

using namespace vst3;

namespace {

constexpr const char* audioModuleCategory = "Audio Module Class";
constexpr const char* reportedSdkVersion = "VST 3.6.11";
constexpr uint8_t classIdPrefix[8] = {0x92, 0xBA, 0x20, 0x0B, 0xE0, 0x0C, 0x45, 0xB1};

// The factory shared by every caller, and the lock that makes building it happen once.
std::mutex factoryLock;
PluginFactory* sharedFactory = nullptr;

// The module's users: entries not yet matched by an exit (a host may load the library twice and get
// the same module). An exit without an entry counts as the last.
std::mutex moduleLock;
int moduleUsers = 0;
// How long the last exit waits for the shared notifier to come back from a host call.
constexpr uint64_t sharedNotifierExitBoundMs = 1000;

void forgetFactory(PluginFactory* dying)
{
    std::lock_guard lock(factoryLock);
    if (sharedFactory == dying)
        sharedFactory = nullptr;
}

FUnknown* createInstance(void* context)
{
    // Out of memory, or anything else going wrong, becomes a null result for the host.
    auto makeClient = reinterpret_cast<ClientMaker>(context);
    return guardedHostCall(static_cast<FUnknown*>(nullptr), [&] {
        return reinterpret_cast<FUnknown*>(createVST3Client(makeClient())->processorFace());
    });
}

PluginFactory* buildFactory(ClientMaker makeClient)
{
    const std::unique_ptr<Client> temporary = makeClient();
    auto* factory = new PluginFactory(factoryInfoFor(temporary->description()));
    try {
        factory->addExtendedClass(classInfoFor(temporary->description()), createInstance,
                                  reinterpret_cast<void*>(makeClient));
    } catch (...) {
        factory->releaseRef(); // no hook yet: the caller holds the factory lock
        throw;
    }
    factory->setDestructionHook(forgetFactory);
    return factory;
}

} // namespace

const char* subCategoriesFor(EffectCategory category)
{
    static constexpr const char* table[] = {
        "Fx|Analyzer", "Fx|Delay",  "Fx|Distortion", "Fx|Dynamics", "Fx|EQ", "Fx|Spatial", "Fx|Modulation",
        "Fx|Pitch Shift", "Fx|Reverb", "Fx", "Instrument|Drum", "Instrument|Sampler", "Instrument|Synth",
        "Instrument|Synth",
    };
    const auto index = static_cast<size_t>(category);
    return index < std::size(table) ? table[index] : "Fx";
}

PFactoryInfo factoryInfoFor(const PluginDescription& description)
{
    PFactoryInfo info{};
    vst3text::copyToField(description.vendorName, info.vendor, sizeof info.vendor);
    vst3text::copyToField(description.homepageUrl.data() ? description.homepageUrl : fallbackHomepage, info.url,
                          sizeof info.url);
    vst3text::copyToField(description.supportEmail.data() ? description.supportEmail : fallbackEmail, info.email,
                          sizeof info.email);
    info.flags = PFactoryInfo::kUnicode;
    return info;
}

PClassInfo2 classInfoFor(const PluginDescription& description)
{
    PClassInfo2 info{};
    std::memcpy(info.cid, classIdPrefix, sizeof classIdPrefix);
    for (int i = 0; i < 4; ++i) {
        info.cid[8 + i] = static_cast<uint8_t>(description.vendorCode[3 - i]);
        info.cid[12 + i] = static_cast<uint8_t>(description.pluginCode[3 - i]);
    }
    info.cardinality = kManyInstances;
    vst3text::copyToField(audioModuleCategory, info.category, sizeof info.category);
    vst3text::copyToField(description.pluginName, info.name, sizeof info.name);
    info.classFlags = kSimpleModeSupported;
    vst3text::copyToField(subCategoriesFor(description.category), info.subCategories, sizeof info.subCategories);
    vst3text::copyToField(description.vendorName, info.vendor, sizeof info.vendor);
    char version[kVersionSize] = {};
    std::snprintf(version, sizeof version, "%d.%d.%d", description.versionMajor, description.versionMinor,
                  description.versionPatch);
    vst3text::copyToField(version, info.version, sizeof info.version);
    vst3text::copyToField(reportedSdkVersion, info.sdkVersion, sizeof info.sdkVersion);
    return info;
}

IPluginFactory3* acquireVST3Factory(ClientMaker makeClient)
{
    return guardedHostCall(static_cast<IPluginFactory3*>(nullptr), [&] {
        std::lock_guard lock(factoryLock);
        // A factory whose last reference is going away is not handed out again.
        if (!sharedFactory || !sharedFactory->tryRetain())
            sharedFactory = buildFactory(makeClient);
        return sharedFactory->face();
    });
}

void enterVST3Module()
{
    const std::lock_guard lock(moduleLock);
    ++moduleUsers;
}

void exitVST3Module()
{
    {
        const std::lock_guard lock(moduleLock);
        if (moduleUsers > 0 && --moduleUsers > 0)
            return; // another user of the module goes on
    }
    guardedHostCall([] { sharednotifier::shutDown(sharedNotifierExitBoundMs); });
}

} // namespace norix
