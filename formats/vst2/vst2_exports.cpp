// The VST2 library's entry: VSTPluginMain (also exported as "main" by the 32-bit Windows build).
// Everything else in it is hidden (exports/vst2.map, exports/vst2*.def).
#include "engine/zarn_client.h"
#include "formats/vst2/vst2_entry.h"

namespace {

std::unique_ptr<norix::Client> makeZarnClient()
{
    return norix::makeClient<zarn::ZarnClient>();
}

// Hosts are told about the editor once it exists; until then they show their generic controls.
constexpr bool zarnEditorExists = false;

} // namespace

extern "C" {

#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
vst2::AEffect* VST2_CALL VSTPluginMain(vst2::HostCallback hostCallback)
{
    return norix::createVst2Effect(makeZarnClient, hostCallback, zarnEditorExists);
}

} // extern "C"
