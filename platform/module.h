#pragma once
// Shared libraries: the path of the module holding our code, and dynamic symbol lookup.
#include <string>

namespace norix::platform {

// Full path of the shared library (or executable) that contains the given code address.
// Empty when the platform can't tell.
std::string modulePathOf(const void* addressInModule);

// A reference of our own to the library that contains the address, so that it stays loaded while a
// thread of ours may still run its code; null when the platform can't tell (or for the program itself).
void* holdModuleOf(const void* addressInModule);
// Gives a hold back; null is ignored.
void releaseModuleHold(void* hold);
// Keeps the library that contains the address loaded until the process ends, whoever lets it go: for
// a thread of ours left running.
void pinModuleOf(const void* addressInModule);

// Opens a shared library by path or name; null when it can't be loaded.
void* openLibrary(const char* pathOrName);
// Closes a library opened by openLibrary; null is ignored.
void closeLibrary(void* library);
// Looks a symbol up in an opened library; null when absent.
void* findSymbol(void* library, const char* name);

} // namespace norix::platform
