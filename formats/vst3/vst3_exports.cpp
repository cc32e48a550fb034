// The exports of the VST 3 library. Everything else in it is hidden (exports/vst3.map,
// exports/vst3.def). Loading the library runs none of this: the factory is built by the first
// GetPluginFactory. Each export enters its body through core/host_entry.h.
#include "core/host_entry.h"
#include "engine/zarn_client.h"
#include "formats/vst3/vst3_module.h"

#ifdef _WIN32
#define ZARN_VST3_EXPORT // exports/vst3.def names them, undecorated
#else
#define ZARN_VST3_EXPORT __attribute__((visibility("default")))
#endif

namespace {

std::unique_ptr<norix::Client> makeZarnClient()
{
    return norix::makeClient<zarn::ZarnClient>();
}

// Module entry and exit hooks, any number of times, in any order: entries and exits are counted, and
// at the last exit no thread of ours may still need the library's code unless it keeps it loaded.
bool moduleHook()
{
    norix::enterVST3Module();
    return true;
}

bool moduleExitHook()
{
    norix::exitVST3Module();
    return true;
}

vst3::IPluginFactory3* VST3_CALL zarnFactory()
{
    return norix::acquireVST3Factory(makeZarnClient);
}

} // namespace

extern "C" {

ZARN_VST3_EXPORT vst3::IPluginFactory3* VST3_CALL GetPluginFactory()
{
    return norix::hostEntry<&zarnFactory>();
}

ZARN_VST3_EXPORT bool InitDll()
{
    return norix::hostEntry<&moduleHook>();
}
ZARN_VST3_EXPORT bool ExitDll()
{
    return norix::hostEntry<&moduleExitHook>();
}
ZARN_VST3_EXPORT bool bundleEntry(void*)
{
    return norix::hostEntry<&moduleHook>();
}
ZARN_VST3_EXPORT bool bundleExit()
{
    return norix::hostEntry<&moduleExitHook>();
}

#ifndef _WIN32
// Linux hosts call these around GetPluginFactory (the argument is the library's handle).
ZARN_VST3_EXPORT bool ModuleEntry(void*)
{
    return norix::hostEntry<&moduleHook>();
}
ZARN_VST3_EXPORT bool ModuleExit()
{
    return norix::hostEntry<&moduleExitHook>();
}
#endif

} // extern "C"
