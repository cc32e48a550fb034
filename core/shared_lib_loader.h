#pragma once
// SharedLibLoader: the base of loaders that open a system library at run time and bind its
// functions to module-level BoundSymbol variables. Each loader lists its symbols in a fixed order;
// binding stops at the first symbol the library lacks, so the symbols bound before it keep their
// addresses and the later ones stay null.
//
// Binding writes module-level variables without a lock: do it once, before any use of the symbols.
#include <cstddef>
#include <string>

namespace norix {

// The address of one bound function; null until a loader binds it. Callers give the signature
// at the call: symbol.as<int(int)>()(42).
struct BoundSymbol {
    void* address = nullptr;

    template <typename Signature>
    Signature* as() const
    {
        return reinterpret_cast<Signature*>(address);
    }
    explicit operator bool() const { return address != nullptr; }
};

// One entry of a loader's symbol list.
struct SymbolBinding {
    const char* name;
    BoundSymbol* symbol;
};

class SharedLibLoader {
public:
    SharedLibLoader() = default;
    // Closes the library. Symbols bound from it must not be called any more.
    virtual ~SharedLibLoader();
    SharedLibLoader(const SharedLibLoader&) = delete;
    SharedLibLoader& operator=(const SharedLibLoader&) = delete;

    // Opens the first library that loads from a comma-separated list of paths or names, closing
    // one opened before. Returns false when none loads.
    bool load(const std::string& libraryNames);
    bool isLoaded() const { return library_ != nullptr; }
    const std::string& libraryNames() const { return libraryNames_; }

    // Binds this loader's symbols in their order. Returns null when every one was found, else the
    // name of the first missing symbol (binding stopped there).
    virtual const char* bindSymbols() = 0;

protected:
    // Looks each name up in order and stores its address; returns the first missing name or null.
    const char* bindAll(const SymbolBinding* bindings, size_t count);
    template <size_t N>
    const char* bindAll(const SymbolBinding (&bindings)[N])
    {
        return bindAll(bindings, N);
    }

private:
    std::string libraryNames_;
    void* library_ = nullptr; // the platform's handle
};

} // namespace norix
