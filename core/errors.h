#pragma once
// The two kinds of failure that travel as C++ exceptions inside the plug-in.
// Neither ever reaches a host: every entry point catches them (see core/entry_guard.h).
#include <exception>

namespace norix {

// Heap exhausted. Carries no data and allocates nothing of its own; libstdc++ falls back to its
// emergency exception pool when malloc itself is what failed, so raising it always succeeds.
class OutOfMemoryError final : public std::exception {
public:
    const char* what() const noexcept override { return "Out of memory"; }
};

// Raised by parsers of outside data (state chunks, banks, ...) with a fixed, static message.
class ParseError final : public std::exception {
public:
    explicit ParseError(const char* staticMessage) noexcept : message_(staticMessage) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

[[noreturn]] void raiseOutOfMemory();
[[noreturn]] void raiseParseError(const char* staticMessage);

// malloc/realloc that raise OutOfMemoryError instead of returning null for a non-zero size.
void* checkedMalloc(size_t size);
void* checkedRealloc(void* block, size_t size);

} // namespace norix
