/*
 * Answers module questions through GetModuleHandleEx with the FROM_ADDRESS flag, which finds the
 * module containing a code address; the reference-count flag chosen decides whether the result is
 * a plain lookup, a hold to give back, or a permanent pin.
 */
#include "platform/module.h"

#include <windows.h>

namespace norix::platform {

std::string modulePathOf(const void* addressInModule)
{
    HMODULE module = nullptr;
    // Only the path is wanted, so the reference count stays as it is and nothing needs releasing.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(addressInModule), &module))
        return {};
    char path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(module, path, sizeof(path));
    // A length equal to the buffer size means the path was cut short, so it is not returned.
    if (length == 0 || length >= sizeof(path))
        return {};
    return std::string(path, length);
}

void* holdModuleOf(const void* addressInModule)
{
    HMODULE module = nullptr;
    // Without the unchanged-refcount flag the count rises; releaseModuleHold's FreeLibrary
    // balances it.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR>(addressInModule), &module))
        return nullptr;
    return module;
}

void releaseModuleHold(void* hold)
{
    if (hold)
        FreeLibrary(static_cast<HMODULE>(hold));
}

void pinModuleOf(const void* addressInModule)
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       static_cast<LPCSTR>(addressInModule), &module);
}

void* openLibrary(const char* pathOrName)
{
    return pathOrName ? static_cast<void*>(LoadLibraryA(pathOrName)) : nullptr;
}

void closeLibrary(void* library)
{
    if (library)
        FreeLibrary(static_cast<HMODULE>(library));
}

void* findSymbol(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace norix::platform
