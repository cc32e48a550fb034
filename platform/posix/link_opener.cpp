#include "platform/link_opener.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace norix::platform {

namespace {

// Openers started earlier and not yet collected. They are reaped without waiting at the next
// open: a host's process must not fill up with finished children, and no thread of ours may wait
// for them (the library can be unloaded while a browser starts).
constexpr int maxPendingOpeners = 16;
pid_t pendingOpeners[maxPendingOpeners] = {};
std::mutex pendingLock;

void reapFinishedOpeners()
{
    for (pid_t& pid : pendingOpeners)
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) != 0)
            pid = 0;
}

void remember(pid_t child)
{
    for (pid_t& pid : pendingOpeners)
        if (pid == 0) {
            pid = child;
            return;
        }
}

} // namespace

void openWithSystemBrowser(const char* address)
{
    std::lock_guard lock(pendingLock);
    reapFinishedOpeners();
    char program[] = "xdg-open";
    char* const arguments[] = {program, const_cast<char*>(address), nullptr};
    // The opener gets default signal handling and an empty mask, whatever the host has set up.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, &attributes, arguments, environ) == 0)
        remember(child);
    posix_spawnattr_destroy(&attributes);
}

} // namespace norix::platform
