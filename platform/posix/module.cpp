/*
 * Answers module questions through the dynamic loader: dladdr finds the file holding an address,
 * and holds and pins reopen that file by its path.
 */
#include "platform/module.h"

#include <dlfcn.h>

namespace norix::platform {

std::string modulePathOf(const void* addressInModule)
{
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

void* holdModuleOf(const void* addressInModule)
{
    const std::string path = modulePathOf(addressInModule);
    // RTLD_NOLOAD returns a handle only for a library already loaded, raising its reference count
    // so that releaseModuleHold's dlclose balances it; it never loads a second copy.
    return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void releaseModuleHold(void* hold)
{
    if (hold)
        dlclose(hold);
}

void pinModuleOf(const void* addressInModule)
{
    const std::string path = modulePathOf(addressInModule);
    if (!path.empty())
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); // the handle is never closed
}

void* openLibrary(const char* pathOrName)
{
    return pathOrName ? dlopen(pathOrName, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

void closeLibrary(void* library)
{
    if (library)
        dlclose(library);
}

void* findSymbol(void* library, const char* name)
{
    return library && name ? dlsym(library, name) : nullptr;
}

} // namespace norix::platform
