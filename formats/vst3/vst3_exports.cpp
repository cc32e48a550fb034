// The exports of the VST 3 library. Everything else in it is hidden (exports/vst3.map,
// exports/vst3.def). Loading the library runs none of this: the factory is built by the first
// GetPluginFactory.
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

// Module entry and exit hooks: nothing to set up or tear down, any number of times, in any order.
bool moduleHook()
{
    return true;
}

} // namespace

extern "C" {

ZARN_VST3_EXPORT vst3::IPluginFactory3* VST3_CALL GetPluginFactory()
{
    return norix::acquireVST3Factory(makeZarnClient);
}

ZARN_VST3_EXPORT bool InitDll()
{
    return moduleHook();
}
ZARN_VST3_EXPORT bool ExitDll()
{
    return moduleHook();
}
ZARN_VST3_EXPORT bool bundleEntry(void*)
{
    return moduleHook();
}
ZARN_VST3_EXPORT bool bundleExit()
{
    return moduleHook();
}

#ifndef _WIN32
// Linux hosts call these around GetPluginFactory (the argument is the library's handle).
ZARN_VST3_EXPORT bool ModuleEntry(void*)
{
    return moduleHook();
}
ZARN_VST3_EXPORT bool ModuleExit()
{
    return moduleHook();
}
#endif

} // extern "C"
