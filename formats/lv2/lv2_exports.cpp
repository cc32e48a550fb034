// The three exports of the LV2 library. Everything else in it is hidden (exports/lv2.map,
// exports/lv2.def).
#include "core/entry_guard.h"
#include "core/host_entry.h"
#include "engine/zarn_client.h"
#include "formats/lv2/lv2_descriptors.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace {

std::unique_ptr<norix::Client> makeZarnClient()
{
    return norix::makeClient<zarn::ZarnClient>();
}

// Built by the first export a host calls; lives until the library is unloaded. A failed build
// (out of memory) leaves nothing behind, and the next call tries again.
const norix::LV2DescriptorTable& descriptorTable()
{
    static const norix::LV2DescriptorTable table(makeZarnClient);
    return table;
}

const LV2_Descriptor* pluginDescriptor(uint32_t index)
{
    return norix::guardedHostCall<const LV2_Descriptor*>(nullptr, [&] { return descriptorTable().plugin(index); });
}

const LV2UI_Descriptor* uiDescriptor(uint32_t index)
{
    return norix::guardedHostCall<const LV2UI_Descriptor*>(nullptr, [&] { return descriptorTable().ui(index); });
}

int32_t turtleManifest(char* outBuffer, int32_t outBufferSize, const char* binaryFileName, int32_t binaryFileNameLength)
{
    return norix::generateTurtleManifest(makeZarnClient, outBuffer, outBufferSize, binaryFileName,
                                         binaryFileNameLength);
}

} // namespace

extern "C" {

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return norix::hostEntry<&pluginDescriptor>(index);
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return norix::hostEntry<&uiDescriptor>(index);
}

// Build tools ask for the Turtle manifest: once with a null buffer for its length, then with a
// buffer of that length. Returns -1 when it can't be built.
LV2_SYMBOL_EXPORT int32_t GenerateManifestFromClient(char* outBuffer, int32_t outBufferSize,
                                                     const char* binaryFileName, int32_t binaryFileNameLength)
{
    return norix::hostEntry<&turtleManifest>(outBuffer, outBufferSize, binaryFileName, binaryFileNameLength);
}

} // extern "C"
