#pragma once
// IHostCommand: how the plug-in talks to its host. Each format adapter implements it for its host.
#include "client/host_kind.h"

#include <cstdint>

namespace norix {

enum class PluginFormatId : int32_t {
    vst2 = 0,
    vst3 = 1,
    aax = 2,
    audioUnit = 3,
    lv2 = 4,
};

// Owned by the format adapter, which keeps it alive for as long as its Client
// (Client::setHostCommand stores a borrowed pointer).
//
// Threads: gestures and automation come from the UI thread (the editor) while the audio thread may
// be processing; each adapter makes them safe for its host (queueing them where the host wants
// them on another thread). None of them is called on the audio thread by the framework.
class IHostCommand {
public:
    virtual ~IHostCommand() = default;

    // [UI thread] A user edit gesture on parameter index starts.
    virtual void hostEditBegin(int32_t parameterIndex) = 0;
    // [UI thread] A new value from the editor, normalised to [0, 1], inside a gesture.
    virtual void hostAutomate(int32_t parameterIndex, float normalized) = 0;
    // [UI thread] The gesture on parameter index ends.
    virtual void hostEditEnd(int32_t parameterIndex) = 0;
    // [UI thread] Asks the host to resize the editor window; true when the host did it.
    virtual bool hostResizeRequest(int32_t width, int32_t height) = 0;
    // [any thread] The host application (see hostKindFromName).
    virtual HostKind hostApplicationKind() = 0;
    // [any thread] The plug-in format this adapter implements.
    virtual PluginFormatId hostFormatId() = 0;
};

} // namespace norix
