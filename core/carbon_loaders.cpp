/*
 * Binds the named entry points of four macOS libraries into the shared BoundSymbol variables, with
 * one table per loader. Each loader passes back a non-null result from bindAll and otherwise
 * returns null. The CoreFoundation loader also fills the standard callback records, which call
 * through the bound CFRetain, CFRelease, CFCopyDescription, CFEqual and CFHash symbols. It fills
 * them only after that whole table has bound.
 */
#include "core/carbon_loaders.h"

namespace norix::carbon {

const char* DerelictCoreServicesLoader::bindSymbols()
{
    // A function-local static, so the table is built once, on the first call.
    static const SymbolBinding bindings[] = {
        {"SetComponentInstanceStorage", &SetComponentInstanceStorage},
        {"GetComponentInstanceStorage", &GetComponentInstanceStorage},
        {"GetComponentInfo", &GetComponentInfo},
    };
    return bindAll(bindings);
}

// The standard callbacks retain and release the value itself; the allocator is not used.
static const void* retainValue(const void*, const void* value)
{
    return CFRetain.as<CFTypeRef(CFTypeRef)>()(value);
}

static void releaseValue(const void*, const void* value)
{
    CFRelease.as<void(CFTypeRef)>()(value);
}

static void fillCallBackRecords()
{
    auto copyDescription = CFCopyDescription.as<const void*(const void*)>();
    auto equal = CFEqual.as<unsigned char(const void*, const void*)>();
    // Filled in the field order of CFArrayCallBacks: version 0, retain, release, copy description,
    // equal.
    typeArrayCallBacks = {0, retainValue, releaseValue, copyDescription, equal};
    typeDictionaryKeyCallBacks = {0, retainValue, releaseValue, copyDescription, equal,
                                  CFHash.as<CFHashCode(const void*)>()};
    // The value record has the same layout as the array record, so it is a plain copy.
    typeDictionaryValueCallBacks = typeArrayCallBacks;
}

const char* DerelictCoreFoundationLoader::bindSymbols()
{
    static const SymbolBinding bindings[] = {
        {"CFRetain", &CFRetain},
        {"CFRelease", &CFRelease},
        {"CFEqual", &CFEqual},
        {"CFHash", &CFHash},
        {"CFCopyDescription", &CFCopyDescription},
        {"CFArrayCreate", &CFArrayCreate},
        {"CFArrayCreateMutable", &CFArrayCreateMutable},
        {"CFArrayAppendValue", &CFArrayAppendValue},
        {"CFAllocatorAllocate", &CFAllocatorAllocate},
        {"CFAllocatorDeallocate", &CFAllocatorDeallocate},
        {"CFBundleGetMainBundle", &CFBundleGetMainBundle},
        {"CFBundleGetBundleWithIdentifier", &CFBundleGetBundleWithIdentifier},
        {"CFBundleCopyBundleURL", &CFBundleCopyBundleURL},
        {"CFBundleCopyResourcesDirectoryURL", &CFBundleCopyResourcesDirectoryURL},
        {"CFURLGetFileSystemRepresentation", &CFURLGetFileSystemRepresentation},
        {"CFStringCreateWithCString", &CFStringCreateWithCString},
        {"CFStringGetLength", &CFStringGetLength},
        {"CFStringGetCString", &CFStringGetCString},
        {"CFStringCreateCopy", &CFStringCreateCopy},
        {"CFStringCompare", &CFStringCompare},
        {"CFStringCreateWithFormat", &CFStringCreateWithFormat},
        {"CFDataCreate", &CFDataCreate},
        {"CFDataGetLength", &CFDataGetLength},
        {"CFDataGetBytePtr", &CFDataGetBytePtr},
        {"CFDictionaryCreateMutable", &CFDictionaryCreateMutable},
        {"CFDictionaryGetValue", &CFDictionaryGetValue},
        {"CFDictionarySetValue", &CFDictionarySetValue},
        {"CFNumberCreate", &CFNumberCreate},
        {"CFNumberGetValue", &CFNumberGetValue},
    };
    // Returns before fillCallBackRecords when a symbol is missing, since the records would
    // otherwise call through unbound symbols.
    if (const char* missing = bindAll(bindings))
        return missing;
    fillCallBackRecords();
    return nullptr;
}

const char* DerelictAudioUnitLoader::bindSymbols()
{
    static const SymbolBinding bindings[] = {
        {"AudioUnitGetProperty", &AudioUnitGetProperty},
        {"AudioUnitRender", &AudioUnitRender},
    };
    return bindAll(bindings);
}

const char* DerelictAudioToolboxLoader::bindSymbols()
{
    static const SymbolBinding bindings[] = {{"AUEventListenerNotify", &AUEventListenerNotify}};
    return bindAll(bindings);
}

} // namespace norix::carbon
