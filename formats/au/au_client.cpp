/*
 * Reports the wrapped client's edit gestures and parameter changes to the host as Audio Toolbox
 * parameter events. The notification function is looked up at each call. Each event names the
 * first non-null instance handle given to setInstanceHandles, falling back to the second. The
 * constructor makes this object the client's host command, so the client's editor calls land here.
 */
#include "formats/au/au_client.h"

#include "core/carbon_loaders.h"

#include <utility>

namespace norix {

AUClient::AUClient(std::unique_ptr<Client> client, HostKind hostKind) : client_(std::move(client)), hostKind_(hostKind)
{
    client_->setHostCommand(this);
}

AUClient::~AUClient()
{
    client_.reset();
}

void AUClient::setInstanceHandles(au::AudioUnit first, au::AudioUnit second)
{
    firstUnit_ = first;
    secondUnit_ = second;
}

void AUClient::hostEditBegin(int32_t parameterIndex)
{
    notify(au::kAudioUnitEvent_BeginParameterChangeGesture, parameterIndex);
}

void AUClient::hostAutomate(int32_t parameterIndex, float)
{
    notify(au::kAudioUnitEvent_ParameterValueChange, parameterIndex);
}

void AUClient::hostEditEnd(int32_t parameterIndex)
{
    notify(au::kAudioUnitEvent_EndParameterChangeGesture, parameterIndex);
}

bool AUClient::hostResizeRequest(int32_t, int32_t)
{
    return false;
}

void AUClient::notify(au::AudioUnitEventType type, int32_t parameterIndex) const
{
    // When the function is not bound, the lookup yields null and the event is dropped without any
    // error reaching the caller.
    auto* notifyListeners = carbon::AUEventListenerNotify.as<au::AUEventListenerNotifyProc>();
    if (!notifyListeners)
        return;
    au::AudioUnitEvent event{};
    event.mEventType = type;
    // The index becomes the parameter ID unchanged; with both handles null the event carries a
    // null unit.
    event.mArgument.mParameter = {eventUnit(), static_cast<au::AudioUnitParameterID>(parameterIndex),
                                  au::kAudioUnitScope_Global, 0};
    notifyListeners(nullptr, nullptr, &event);
}

} // namespace norix
