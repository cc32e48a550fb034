/*
 * Binds CoreGraphics and Objective-C runtime entry points into shared BoundSymbol variables and,
 * once the runtime is bound, creates two string objects through nsStringFromUtf16. The Cocoa
 * loader works in three steps: the runtime and Foundation table first, then the two strings, then
 * the AppKit table.
 */
#include "core/cocoa_loaders.h"

namespace norix::cocoa {

const char* DerelictCoreGraphicsLoader::bindSymbols()
{
    static const SymbolBinding bindings[] = {
        {"CGContextDrawImage", &CGContextDrawImage},
        {"CGImageCreate", &CGImageCreate},
        {"CGImageRelease", &CGImageRelease},
        {"CGDataProviderCreateWithData", &CGDataProviderCreateWithData},
        {"CGDataProviderRelease", &CGDataProviderRelease},
    };
    return bindAll(bindings);
}

const char* DerelictCocoaLoader::bindSymbols()
{
    static const SymbolBinding runtime[] = {
        {"objc_registerClassPair", &objc_registerClassPair},
        {"class_addIvar", &class_addIvar},
        {"class_addMethod", &class_addMethod},
        {"objc_allocateClassPair", &objc_allocateClassPair},
        {"objc_disposeClassPair", &objc_disposeClassPair},
        {"objc_getClass", &objc_getClass},
        {"objc_lookUpClass", &objc_lookUpClass},
        {"objc_msgSend", &objc_msgSend},
        {"objc_msgSendSuper", &objc_msgSendSuper},
        {"objc_msgSend_stret", &objc_msgSend_stret},
        {"object_getClassName", &object_getClassName},
        {"object_getInstanceVariable", &object_getInstanceVariable},
        {"object_setInstanceVariable", &object_setInstanceVariable},
        {"sel_registerName", &sel_registerName},
        {"class_getInstanceMethod", &class_getInstanceMethod},
        {"method_setImplementation", &method_setImplementation},
        {"class_addProtocol", &class_addProtocol},
        {"objc_getProtocol", &objc_getProtocol},
        {"objc_allocateProtocol", &objc_allocateProtocol},
        {"objc_registerProtocol", &objc_registerProtocol},
        {"class_conformsToProtocol", &class_conformsToProtocol},
        {"protocol_addMethodDescription", &protocol_addMethodDescription},
        {"NSLog", &NSLog},
        {"NSAllocateMemoryPages", &NSAllocateMemoryPages},
        {"NSDeallocateMemoryPages", &NSDeallocateMemoryPages},
    };
    if (const char* missing = bindAll(runtime))
        return missing;
    // Needs objc_getClass, sel_registerName and objc_msgSend, which are bound only once the
    // runtime table has succeeded. The lengths 21 and 5 count the UTF-16 units of each literal.
    runLoopCommonModes = nsStringFromUtf16(u"kCFRunLoopCommonModes", 21);
    rgba8FormatName = nsStringFromUtf16(u"RGBA8", 5);
    static const SymbolBinding appKit[] = {{"NSApplicationLoad", &NSApplicationLoad}};
    // A missing AppKit symbol is reported after the two strings have already been made.
    return bindAll(appKit);
}

void* nsStringFromUtf16(const char16_t* text, size_t length)
{
    using GetClass = void*(const char*);
    using RegisterSelector = void*(const char*);
    using StringWithCharacters = void*(void*, void*, const char16_t*, unsigned long);
    // Passed instead of text when length is zero, so a null text pointer never reaches the message
    // send.
    static const char16_t empty[1] = {0};
    // The class and the selector are looked up again on every call.
    void* stringClass = objc_getClass.as<GetClass>()("NSString");
    void* selector = sel_registerName.as<RegisterSelector>()("stringWithCharacters:length:");
    // objc_msgSend is cast to the exact signature of this message, with receiver and selector
    // first.
    return objc_msgSend.as<StringWithCharacters>()(stringClass, selector, length ? text : empty,
                                                   static_cast<unsigned long>(length));
}

} // namespace norix::cocoa
