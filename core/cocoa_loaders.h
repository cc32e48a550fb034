#pragma once
// Loaders of the macOS graphics and object-runtime libraries (CoreGraphics; the Objective-C
// runtime with Foundation and AppKit). Only a macOS build creates them; elsewhere their symbols
// stay null.
#include "core/shared_lib_loader.h"

#include <cstddef>

namespace norix::cocoa {

// CoreGraphics
inline BoundSymbol CGContextDrawImage, CGImageCreate, CGImageRelease, CGDataProviderCreateWithData,
    CGDataProviderRelease;

// Objective-C runtime, Foundation, AppKit
inline BoundSymbol objc_registerClassPair, class_addIvar, class_addMethod, objc_allocateClassPair,
    objc_disposeClassPair, objc_getClass, objc_lookUpClass, objc_msgSend, objc_msgSendSuper, objc_msgSend_stret,
    object_getClassName, object_getInstanceVariable, object_setInstanceVariable, sel_registerName,
    class_getInstanceMethod, method_setImplementation, class_addProtocol, objc_getProtocol, objc_allocateProtocol,
    objc_registerProtocol, class_conformsToProtocol, protocol_addMethodDescription, NSLog, NSAllocateMemoryPages,
    NSDeallocateMemoryPages, NSApplicationLoad;

// String objects made once the runtime is bound: the run loop's common-modes name and the
// "RGBA8" pixel format name.
inline void* runLoopCommonModes = nullptr;
inline void* rgba8FormatName = nullptr;

// A new string object from UTF-16 text ("stringWithCharacters:length:" sent to NSString).
// Needs objc_getClass, sel_registerName and objc_msgSend bound.
void* nsStringFromUtf16(const char16_t* text, size_t length);

class DerelictCoreGraphicsLoader final : public SharedLibLoader {
public:
    const char* bindSymbols() override;
};

class DerelictCocoaLoader final : public SharedLibLoader {
public:
    const char* bindSymbols() override;
};

} // namespace norix::cocoa
