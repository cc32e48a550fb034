#pragma once
// Shared libraries: the path of the module holding our code, and dynamic symbol lookup.
#include <string>

namespace norix::platform {

// Full path of the shared library (or executable) that contains the given code address.
// Empty when the platform can't tell.
std::string modulePathOf(const void* addressInModule);

// Opens a shared library by path or name; null when it can't be loaded.
void* openLibrary(const char* pathOrName);
// Closes a library opened by openLibrary; null is ignored.
void closeLibrary(void* library);
// Looks a symbol up in an opened library; null when absent.
void* findSymbol(void* library, const char* name);

} // namespace norix::platform
