#pragma once
// VSTHostFromClientPOV: the VST2 host command. It turns the client's and the editor's requests
// into calls of the host callback that the host passed to VSTPluginMain, and serves the adapter's
// own requests (MIDI wish, time information, outgoing MIDI) through the same callback.
//
// Every call into the host runs inside the plug-in's floating-point scope.
#include "client/host_command.h"
#include "formats/vst2/abi/vst2_abi.h"

#include <array>
#include <cstdint>

namespace norix {

class VSTHostFromClientPOV final : public IHostCommand {
public:
    // The effect record is passed back to the host as the first argument of every call.
    VSTHostFromClientPOV(vst2::HostCallback callback, vst2::AEffect* effect) : callback_(callback), effect_(effect) {}

    // [any thread] One host call; 0 when there is no callback.
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const;
    // [audio thread] The host's time record with the tempo asked for, or null.
    const vst2::VstTimeInfo* timeInfo() const;

    // IHostCommand
    void hostEditBegin(int32_t parameterIndex) override;
    void hostAutomate(int32_t parameterIndex, float normalized) override;
    void hostEditEnd(int32_t parameterIndex) override;
    bool hostResizeRequest(int32_t width, int32_t height) override;
    // [any thread] From the host's product string, asked anew at every call.
    HostKind hostApplicationKind() override;
    PluginFormatId hostFormatId() override { return PluginFormatId::vst2; }

private:
    vst2::HostCallback callback_;
    vst2::AEffect* effect_;
};

} // namespace norix
