#pragma once
// Our own C-layout declarations of the few Audio Toolbox types the Audio Unit adapter hands to
// the host: the parameter event record and the notification function that carries it. The
// function itself is never linked; it is bound at run time (norix::carbon::AUEventListenerNotify).
#include <cstddef>
#include <cstdint>

namespace au {

using OSStatus = int32_t;
using AudioUnit = void*; // the component instance the host made
using AudioUnitParameterID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitPropertyID = uint32_t;

enum AudioUnitEventType : uint32_t {
    kAudioUnitEvent_ParameterValueChange = 0,
    kAudioUnitEvent_BeginParameterChangeGesture = 1,
    kAudioUnitEvent_EndParameterChangeGesture = 2,
    kAudioUnitEvent_PropertyChange = 3,
};

constexpr AudioUnitScope kAudioUnitScope_Global = 0;

struct AudioUnitParameter {
    AudioUnit mAudioUnit;
    AudioUnitParameterID mParameterID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitProperty {
    AudioUnit mAudioUnit;
    AudioUnitPropertyID mPropertyID;
    AudioUnitScope mScope;
    AudioUnitElement mElement;
};

struct AudioUnitEvent {
    AudioUnitEventType mEventType;
    union {
        AudioUnitParameter mParameter;
        AudioUnitProperty mProperty;
    } mArgument;
};

// Neither the sending listener nor the sending object is used by the adapter (both null).
using AUEventListenerRef = void*;
using AUEventListenerNotifyProc = OSStatus(AUEventListenerRef sendingListener, void* sendingObject,
                                           const AudioUnitEvent* event);

static_assert(sizeof(AudioUnitParameter) == sizeof(void*) + 12 + (sizeof(void*) == 8 ? 4 : 0));
static_assert(offsetof(AudioUnitEvent, mArgument) == sizeof(void*));
static_assert(sizeof(AudioUnitEvent) == sizeof(void*) + sizeof(AudioUnitParameter));

} // namespace au
