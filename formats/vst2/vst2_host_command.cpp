#include "formats/vst2/vst2_host_command.h"

#include "core/fp_control.h"

#include <cstring>

namespace norix {

namespace {

// Room for the product string a host writes (64 bytes by the interface's rules, some write more)
// plus a zero that no host can overwrite.
constexpr size_t productBufferSize = 96;

} // namespace

intptr_t VSTHostFromClientPOV::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const
{
    if (!callback_)
        return 0;
    HostCallFpGuard fpScope;
    return callback_(effect_, opcode, index, value, ptr, opt);
}

const vst2::VstTimeInfo* VSTHostFromClientPOV::timeInfo() const
{
    const intptr_t answer = callHost(vst2::audioMasterGetTime, 0, vst2::kVstTempoValid);
    return reinterpret_cast<const vst2::VstTimeInfo*>(answer);
}

void VSTHostFromClientPOV::hostEditBegin(int32_t parameterIndex)
{
    callHost(vst2::audioMasterBeginEdit, parameterIndex);
}

void VSTHostFromClientPOV::hostAutomate(int32_t parameterIndex, float normalized)
{
    callHost(vst2::audioMasterAutomate, parameterIndex, 0, nullptr, normalized);
}

void VSTHostFromClientPOV::hostEditEnd(int32_t parameterIndex)
{
    callHost(vst2::audioMasterEndEdit, parameterIndex);
}

HostKind VSTHostFromClientPOV::hostApplicationKind()
{
    // A buffer per call: two threads asking at once must not write into one buffer. It starts
    // zeroed and its last byte is never handed to the host, so the scan below always ends.
    std::array<char, productBufferSize> product{};
    // Hosts answer "supported" with any non-zero value.
    if (callHost(vst2::audioMasterGetProductString, 0, 0, product.data()) == 0)
        return hostKindFromName("unknown");
    product.back() = 0;
    for (char* c = product.data(); *c; ++c) {
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    }
    return hostKindFromName(product.data());
}

bool VSTHostFromClientPOV::hostResizeRequest(int32_t width, int32_t height)
{
    const HostKind kind = hostApplicationKind();
    static const char sizeWindow[] = "sizeWindow";
    const intptr_t canSize = callHost(vst2::audioMasterCanDo, 0, 0, const_cast<char*>(sizeWindow));
    if (kind != HostKind::live && canSize != 1)
        return false;
    return callHost(vst2::audioMasterSizeWindow, width, height) != 0;
}

} // namespace norix
