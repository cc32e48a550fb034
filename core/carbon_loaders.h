#pragma once
// Loaders of the macOS system-service libraries (CoreServices, CoreFoundation, AudioUnit,
// AudioToolbox) for the Audio Unit adapter. Only a macOS build creates them; elsewhere their
// symbols stay null.
#include "core/shared_lib_loader.h"

namespace norix::carbon {

// CoreServices
inline BoundSymbol SetComponentInstanceStorage, GetComponentInstanceStorage, GetComponentInfo;

// CoreFoundation
inline BoundSymbol CFRetain, CFRelease, CFEqual, CFHash, CFCopyDescription, CFArrayCreate, CFArrayCreateMutable,
    CFArrayAppendValue, CFAllocatorAllocate, CFAllocatorDeallocate, CFBundleGetMainBundle,
    CFBundleGetBundleWithIdentifier, CFBundleCopyBundleURL, CFBundleCopyResourcesDirectoryURL,
    CFURLGetFileSystemRepresentation, CFStringCreateWithCString, CFStringGetLength, CFStringGetCString,
    CFStringCreateCopy, CFStringCompare, CFStringCreateWithFormat, CFDataCreate, CFDataGetLength, CFDataGetBytePtr,
    CFDictionaryCreateMutable, CFDictionaryGetValue, CFDictionarySetValue, CFNumberCreate, CFNumberGetValue;

// AudioUnit, AudioToolbox
inline BoundSymbol AudioUnitGetProperty, AudioUnitRender, AUEventListenerNotify;

// Our own copies of CoreFoundation's standard callback records (C layout of the library's).
using CFIndex = long;
using CFHashCode = unsigned long;
using CFTypeRef = const void*;
using CFRetainCallBack = const void* (*)(const void* allocator, const void* value);
using CFReleaseCallBack = void (*)(const void* allocator, const void* value);
using CFCopyDescriptionCallBack = const void* (*)(const void* value);
using CFEqualCallBack = unsigned char (*)(const void* a, const void* b);
using CFHashCallBack = CFHashCode (*)(const void* value);

struct CFArrayCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
};

struct CFDictionaryKeyCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    CFCopyDescriptionCallBack copyDescription;
    CFEqualCallBack equal;
    CFHashCallBack hash;
};

using CFDictionaryValueCallBacks = CFArrayCallBacks;

// Filled by DerelictCoreFoundationLoader once its symbols are bound.
inline CFArrayCallBacks typeArrayCallBacks{};
inline CFDictionaryKeyCallBacks typeDictionaryKeyCallBacks{};
inline CFDictionaryValueCallBacks typeDictionaryValueCallBacks{};

class DerelictCoreServicesLoader final : public SharedLibLoader {
public:
    const char* bindSymbols() override;
};

class DerelictCoreFoundationLoader final : public SharedLibLoader {
public:
    const char* bindSymbols() override;
};

class DerelictAudioUnitLoader final : public SharedLibLoader {
public:
    const char* bindSymbols() override;
};

class DerelictAudioToolboxLoader final : public SharedLibLoader {
public:
    const char* bindSymbols() override;
};

} // namespace norix::carbon
