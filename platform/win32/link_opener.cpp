#include "platform/link_opener.h"

#include <windows.h>
#include <shellapi.h>

namespace norix::platform {

void openWithSystemBrowser(const char* address)
{
    // The shell hands the address to the default browser; its result (no browser, a refused
    // address) is nothing the editor could act on.
    ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace norix::platform
