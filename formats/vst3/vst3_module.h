#pragma once
// The VST 3 module: the process-wide class factory and the create callback of the plug-in's one
// class. The library's exports (GetPluginFactory and the entry hooks) are thin calls into here.
#include "client/client.h"
#include "formats/vst3/abi/vst3_factory.h"

#include <memory>

namespace norix {

// Makes and builds the plug-in's client; raises OutOfMemoryError.
using ClientMaker = std::unique_ptr<Client> (*)();

// [any thread] The factory, built on the first call from a temporary client's description and
// then shared: every call hands the caller one reference. Calls from several threads at once build
// one factory. When the host has released every reference, the next call builds a new one. Null
// when the factory can't be built (out of memory).
vst3::IPluginFactory3* acquireVST3Factory(ClientMaker makeClient);

// [module entry] One more user of the module (InitDll, bundleEntry, ModuleEntry).
void enterVST3Module();
// [module exit] One user fewer. The last (or an exit with no entry before it) stops the shared
// notifier: nothing of the library runs on once it returns, but a notifier thread inside a host call
// that does not return within a second, which is left running with the library kept loaded.
void exitVST3Module();

// The records the factory reports, from a client's description.
vst3::PFactoryInfo factoryInfoFor(const PluginDescription& description);
vst3::PClassInfo2 classInfoFor(const PluginDescription& description);

// The sub-categories of an effect category ("Fx|Dynamics" for dynamics).
const char* subCategoriesFor(EffectCategory category);

// The fallbacks for a description without a home page or a support address.
inline constexpr const char* fallbackHomepage = "http://example.org";
inline constexpr const char* fallbackEmail = "support@example.org";

} // namespace norix
