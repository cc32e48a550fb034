// The VST2 library's entry: VSTPluginMain (also exported as "main" by the 32-bit Windows build).
// Everything else in it is hidden (exports/vst2.map, exports/vst2*.def).
#include "core/host_entry.h"
#include "engine/zarn_client.h"
#include "formats/vst2/vst2_entry.h"

namespace {

std::unique_ptr<norix::Client> makeZarnClient()
{
    return norix::makeClient<zarn::ZarnClient>();
}

// Hosts are offered the plug-in's editor (effEditOpen and friends).
constexpr bool zarnEditorExists = true;

vst2::AEffect* VST2_CALL createZarnEffect(vst2::HostCallback hostCallback)
{
    return norix::createVst2Effect(makeZarnClient, hostCallback, zarnEditorExists);
}

} // namespace

extern "C" {

#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
vst2::AEffect* VST2_CALL VSTPluginMain(vst2::HostCallback hostCallback)
{
    return norix::hostEntry<&createZarnEffect>(hostCallback);
}

} // extern "C"
