#pragma once
// AUClient: the Audio Unit adapter's host-command side. It owns its client and tells the host about
// edit gestures and parameter changes with Audio Toolbox parameter events (AUEventListenerNotify,
// bound at run time by DerelictAudioToolboxLoader). No build of ours has an Audio Unit entry,
// render callback or property handling, so nothing outside the tests creates one; while the
// notification function is unbound (always, off macOS) the events are dropped.
#include "client/client.h"
#include "client/host_command.h"
#include "formats/au/abi/audio_toolbox.h"

#include <memory>

namespace norix {

class AUClient final : public IHostCommand {
public:
    // Takes the client and installs itself as its host command.
    AUClient(std::unique_ptr<Client> client, HostKind hostKind);
    // Destroys the client (and with it its editor) before anything the client may still call.
    ~AUClient() override;
    AUClient(const AUClient&) = delete;
    AUClient& operator=(const AUClient&) = delete;

    Client& client() { return *client_; }

    // [UI thread] The unit's two instance handles as the entry hands them over; the first one set
    // names the unit in events.
    void setInstanceHandles(au::AudioUnit first, au::AudioUnit second);

    // [UI thread] Parameter events: begin gesture, value change (the host reads the value back
    // from the unit) and end gesture, each with the parameter index as ID, global scope, element 0.
    void hostEditBegin(int32_t parameterIndex) override;
    void hostAutomate(int32_t parameterIndex, float normalized) override;
    void hostEditEnd(int32_t parameterIndex) override;
    // [UI thread] Audio Unit hosts have no resize request: false, so the editor resizes itself.
    bool hostResizeRequest(int32_t width, int32_t height) override;
    // [any thread] The host kind given at construction.
    HostKind hostApplicationKind() override { return hostKind_; }
    PluginFormatId hostFormatId() override { return PluginFormatId::audioUnit; }

private:
    void notify(au::AudioUnitEventType type, int32_t parameterIndex) const;
    au::AudioUnit eventUnit() const { return firstUnit_ ? firstUnit_ : secondUnit_; }

    std::unique_ptr<Client> client_;
    au::AudioUnit firstUnit_ = nullptr;
    au::AudioUnit secondUnit_ = nullptr;
    HostKind hostKind_;
};

} // namespace norix
