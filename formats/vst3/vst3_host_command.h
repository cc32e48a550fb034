#pragma once
// VST3HostCommand: the VST 3 adapter's IHostCommand. Edit gestures and automation go to the
// host's component handler, resize requests to the plug frame of the open view, and the host's
// identity comes from initialisation. Owned by its VST3Client and never outlives it.
#include "client/host_command.h"

namespace norix {

class VST3Client;

class VST3HostCommand final : public IHostCommand {
public:
    explicit VST3HostCommand(VST3Client& owner) : owner_(owner) {}

    // [UI thread] Forwarded to the component handler (beginEdit, performEdit, endEdit) with the
    // parameter index as its ID; dropped while the host has given no handler.
    void hostEditBegin(int32_t parameterIndex) override;
    void hostAutomate(int32_t parameterIndex, float normalized) override;
    void hostEditEnd(int32_t parameterIndex) override;
    // [UI thread] Asks the open view's plug frame to resize; false without frame and view, or when
    // the host refuses.
    bool hostResizeRequest(int32_t width, int32_t height) override;
    // [any thread] The host found at initialisation.
    HostKind hostApplicationKind() override;
    PluginFormatId hostFormatId() override { return PluginFormatId::vst3; }

private:
    VST3Client& owner_;
};

} // namespace norix
