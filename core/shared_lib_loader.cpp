#include "core/shared_lib_loader.h"

#include "platform/module.h"

namespace norix {

SharedLibLoader::~SharedLibLoader()
{
    platform::closeLibrary(library_);
}

bool SharedLibLoader::load(const std::string& libraryNames)
{
    platform::closeLibrary(library_);
    library_ = nullptr;
    libraryNames_ = libraryNames;
    size_t start = 0;
    while (start <= libraryNames.size() && !library_) {
        size_t comma = libraryNames.find(',', start);
        if (comma == std::string::npos)
            comma = libraryNames.size();
        std::string name = libraryNames.substr(start, comma - start);
        if (!name.empty())
            library_ = platform::openLibrary(name.c_str());
        start = comma + 1;
    }
    return library_ != nullptr;
}

const char* SharedLibLoader::bindAll(const SymbolBinding* bindings, size_t count)
{
    // Symbols past a missing one stay null, also when an earlier loader had bound them from a
    // library that may be closed by now.
    for (size_t i = 0; i < count; ++i)
        bindings[i].symbol->address = nullptr;
    for (size_t i = 0; i < count; ++i) {
        void* address = platform::findSymbol(library_, bindings[i].name);
        if (!address)
            return bindings[i].name;
        bindings[i].symbol->address = address;
    }
    return nullptr;
}

} // namespace norix
