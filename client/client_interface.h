#pragma once
// IClient: the narrow view of the Client that the editor uses.
#include "client/host_command.h"

#include <cstdint>

namespace norix {

// Implemented by Client (each method forwards to the Client method of the same name). The editor
// borrows it from IGraphics::openEditorWindow until closeEditorWindow.
class IClient {
public:
    // [UI thread] Asks the host to resize the editor; false when there is no host command or the
    // host refused.
    virtual bool requestEditorResize(int32_t width, int32_t height) = 0;
    // [any thread] Requires the host command to be set.
    virtual HostKind hostApplication() = 0;
    // [any thread] Requires the host command to be set.
    virtual PluginFormatId pluginFormatId() = 0;

protected:
    ~IClient() = default; // never deleted through this interface
};

} // namespace norix
