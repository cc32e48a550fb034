/*
 * Throws the two error types, and wraps malloc and realloc so that a null result for a non-zero
 * size becomes OutOfMemoryError.
 */
#include "core/errors.h"

#include <cstdlib>

namespace norix {

void raiseOutOfMemory()
{
    throw OutOfMemoryError();
}

void raiseParseError(const char* staticMessage)
{
    throw ParseError(staticMessage);
}

void* checkedMalloc(size_t size)
{
    void* block = std::malloc(size);
    if (!block && size)
        raiseOutOfMemory();
    return block;
}

void* checkedRealloc(void* block, size_t size)
{
    void* moved = std::realloc(block, size);
    // When realloc fails, the original block stays allocated.
    if (!moved && size)
        raiseOutOfMemory();
    return moved;
}

} // namespace norix
