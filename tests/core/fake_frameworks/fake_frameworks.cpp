// A stand-in for the macOS system libraries: exports the names the symbol loaders bind, so that
// the loaders can be exercised on machines without those libraries. GetComponentInfo and
// NSApplicationLoad are left out on purpose, to see binding stop at a missing symbol.
#include "tests/core/fake_frameworks/fake_frameworks.h"

#include <cstdint>

#ifdef _WIN32
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#define FAKE_STUB(name) \
    FAKE_EXPORT void* name() { return nullptr; }

// Stubs never called by the loaders themselves.
FAKE_STUB(CGContextDrawImage)
FAKE_STUB(CGImageCreate)
FAKE_STUB(CGImageRelease)
FAKE_STUB(CGDataProviderCreateWithData)
FAKE_STUB(CGDataProviderRelease)
FAKE_STUB(objc_registerClassPair)
FAKE_STUB(class_addIvar)
FAKE_STUB(class_addMethod)
FAKE_STUB(objc_allocateClassPair)
FAKE_STUB(objc_disposeClassPair)
FAKE_STUB(objc_lookUpClass)
FAKE_STUB(objc_msgSendSuper)
FAKE_STUB(objc_msgSend_stret)
FAKE_STUB(object_getClassName)
FAKE_STUB(object_getInstanceVariable)
FAKE_STUB(object_setInstanceVariable)
FAKE_STUB(class_getInstanceMethod)
FAKE_STUB(method_setImplementation)
FAKE_STUB(class_addProtocol)
FAKE_STUB(objc_getProtocol)
FAKE_STUB(objc_allocateProtocol)
FAKE_STUB(objc_registerProtocol)
FAKE_STUB(class_conformsToProtocol)
FAKE_STUB(protocol_addMethodDescription)
FAKE_STUB(NSLog)
FAKE_STUB(NSAllocateMemoryPages)
FAKE_STUB(NSDeallocateMemoryPages)
FAKE_STUB(SetComponentInstanceStorage)
FAKE_STUB(GetComponentInstanceStorage)
FAKE_STUB(CFArrayCreate)
FAKE_STUB(CFArrayCreateMutable)
FAKE_STUB(CFArrayAppendValue)
FAKE_STUB(CFAllocatorAllocate)
FAKE_STUB(CFAllocatorDeallocate)
FAKE_STUB(CFBundleGetMainBundle)
FAKE_STUB(CFBundleGetBundleWithIdentifier)
FAKE_STUB(CFBundleCopyBundleURL)
FAKE_STUB(CFBundleCopyResourcesDirectoryURL)
FAKE_STUB(CFURLGetFileSystemRepresentation)
FAKE_STUB(CFStringCreateWithCString)
FAKE_STUB(CFStringGetLength)
FAKE_STUB(CFStringGetCString)
FAKE_STUB(CFStringCreateCopy)
FAKE_STUB(CFStringCompare)
FAKE_STUB(CFStringCreateWithFormat)
FAKE_STUB(CFDataCreate)
FAKE_STUB(CFDataGetLength)
FAKE_STUB(CFDataGetBytePtr)
FAKE_STUB(CFDictionaryCreateMutable)
FAKE_STUB(CFDictionaryGetValue)
FAKE_STUB(CFDictionarySetValue)
FAKE_STUB(CFNumberCreate)
FAKE_STUB(CFNumberGetValue)
FAKE_STUB(AudioUnitGetProperty)
FAKE_STUB(AudioUnitRender)
FAKE_STUB(AUEventListenerNotify)

// Reference counting: the tests pass a pointer to an int as the object, and see it move.
FAKE_EXPORT const void* CFRetain(const void* object)
{
    ++*static_cast<int*>(const_cast<void*>(object));
    return object;
}

FAKE_EXPORT void CFRelease(const void* object)
{
    --*static_cast<int*>(const_cast<void*>(object));
}

FAKE_EXPORT unsigned char CFEqual(const void* a, const void* b)
{
    return a == b;
}

FAKE_EXPORT unsigned long CFHash(const void* object)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object) & 0xFFFFFFFFu);
}

FAKE_EXPORT const void* CFCopyDescription(const void* object)
{
    return object;
}

// Objective-C runtime: classes and selectors are their names; the one message understood makes
// a FakeStringObject, from a small pool so nothing leaks.
FAKE_EXPORT void* objc_getClass(const char* name)
{
    return const_cast<char*>(name);
}

FAKE_EXPORT void* sel_registerName(const char* name)
{
    return const_cast<char*>(name);
}

FAKE_EXPORT void* objc_msgSend(void* receiver, void* selector, const char16_t* text, unsigned long length)
{
    static FakeStringObject pool[8];
    static unsigned next = 0;
    FakeStringObject& object = pool[next++ % 8];
    object.className = static_cast<const char*>(receiver);
    object.selectorName = static_cast<const char*>(selector);
    object.length = length;
    unsigned long i = 0;
    for (; i < length && i < 63; ++i)
        object.text[i] = text[i];
    object.text[i] = 0;
    return &object;
}
