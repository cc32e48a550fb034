/*
 * Maps the platform critical section onto a Win32 CRITICAL_SECTION constructed in the class's
 * inline storage; the system itself spins spinCount times before blocking and counts re-entries.
 */
#include "platform/critical_section.h"

#include <windows.h>

namespace norix::platform {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "native storage too small");

static CRITICAL_SECTION* sectionOf(unsigned char* storage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

CriticalSection::CriticalSection(uint32_t spinCount) : spinCount_(spinCount)
{
    InitializeCriticalSectionAndSpinCount(sectionOf(native_), spinCount);
}

CriticalSection::~CriticalSection()
{
    DeleteCriticalSection(sectionOf(native_));
}

void CriticalSection::enter()
{
    EnterCriticalSection(sectionOf(native_));
}

bool CriticalSection::tryEnter()
{
    // Nonzero means the section is now held, a re-entry included.
    return TryEnterCriticalSection(sectionOf(native_)) != 0;
}

void CriticalSection::leave()
{
    LeaveCriticalSection(sectionOf(native_));
}

} // namespace norix::platform
