#pragma once
// Opening a web address in the user's browser, for widgets that act as links. The system opener
// is the shell's "open" verb on Windows and `xdg-open` with the address as its one argument on
// Linux (started directly, never through a shell); both return at once and report nothing.
//
// Only http:// and https:// addresses are handed on (the scheme in any case): a link is always a
// web page, and nothing else reaches the system opener, whatever a caller stores as a link.
//
// Threads: [UI thread].
#include <atomic>
#include <cctype>
#include <string>
#include <string_view>

namespace norix::platform {

// Receives a zero-terminated web address.
using LinkOpener = void (*)(const char* address);

// The system opener of this platform.
void openWithSystemBrowser(const char* address);

inline std::atomic<LinkOpener> linkOpenerOverride{nullptr};

// Replaces the system opener (tests record the addresses instead); null restores it. Returns the
// previous replacement.
inline LinkOpener replaceLinkOpener(LinkOpener opener)
{
    return linkOpenerOverride.exchange(opener);
}

inline bool isWebAddress(std::string_view address)
{
    auto startsWith = [&](std::string_view scheme) {
        if (address.size() <= scheme.size())
            return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i])
                return false;
        return true;
    };
    return address.find('\0') == std::string_view::npos && (startsWith("http://") || startsWith("https://"));
}

// Opens the address when it is a web address; anything else is ignored.
inline void openLinkInBrowser(std::string_view address)
{
    if (!isWebAddress(address))
        return;
    const std::string copy(address);
    if (LinkOpener opener = linkOpenerOverride.load())
        opener(copy.c_str());
    else
        openWithSystemBrowser(copy.c_str());
}

} // namespace norix::platform
