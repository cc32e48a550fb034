/*
 * Wraps CreateThread with CREATE_SUSPENDED, so resume is a single ResumeThread; the stack size is
 * a reservation, and 0 takes the executable's default.
 */
#include "platform/thread.h"

#include <windows.h>

#include <new>

namespace norix::platform {

uint64_t currentThreadNumber()
{
    return GetCurrentThreadId(); // a thread the host made has no pthread record: pthread_self would make one
}

struct Thread::Native {
    HANDLE handle = nullptr;
    ThreadFunction function = nullptr;
    void* argument = nullptr;
    bool resumed = false;
    bool joined = false;
};

static DWORD WINAPI threadEntry(LPVOID context)
{
    auto* native = static_cast<Thread::Native*>(context);
    // No start gate is needed: the thread cannot get here before ResumeThread.
    native->function(native->argument);
    return 0;
}

Thread::Thread(ThreadFunction function, void* argument, size_t stackSize)
    : native_(new (std::nothrow) Native)
{
    if (!native_)
        return;
    native_->function = function;
    native_->argument = argument;
    native_->handle = CreateThread(nullptr, stackSize, threadEntry, native_,
                                   CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!native_->handle) {
        delete native_;
        native_ = nullptr;
    }
}

Thread::~Thread()
{
    if (!native_)
        return;
    // The handle is closed and Native freed only after the thread has ended or been joined, since
    // the thread reads Native.
    if (!native_->resumed)
        TerminateThread(native_->handle, 0); // never ran: nothing of ours to unwind
    else
        join();
    CloseHandle(native_->handle);
    delete native_;
}

void Thread::resume()
{
    if (!native_ || native_->resumed)
        return;
    native_->resumed = true;
    ResumeThread(native_->handle);
}

void Thread::join()
{
    // Not resumed means still suspended, and waiting on it would never return.
    if (!native_ || native_->joined || !native_->resumed)
        return;
    WaitForSingleObject(native_->handle, INFINITE);
    native_->joined = true;
}

} // namespace norix::platform
