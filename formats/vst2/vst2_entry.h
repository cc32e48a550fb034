#pragma once
// The VST2 entry: builds an instance for a host and fills the effect record's function pointers.
// Every entry point runs its body inside the floating-point scope and lets no error reach the host.
#include "client/client.h"
#include "formats/vst2/abi/vst2_abi.h"

#include <memory>

namespace norix {

using ClientFactory = std::unique_ptr<Client> (*)();

// [UI thread] VSTPluginMain's work: a new instance of the factory's client for this host, or null
// when the callback is null or the instance cannot be built. offerEditor: whether the host is told
// about an editor (see VST2Client).
vst2::AEffect* createVst2Effect(ClientFactory makeClient, vst2::HostCallback hostCallback, bool offerEditor) noexcept;

// Sets the dispatcher, process and parameter functions of an effect record.
void installVst2EntryPoints(vst2::AEffect& effect);

// Whether the dispatcher acts on an opcode; every other opcode returns 0 at once, outside the
// floating-point scope.
bool vst2HandlesOpcode(int32_t opcode);

} // namespace norix
