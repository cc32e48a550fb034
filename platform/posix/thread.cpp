/*
 * Imitates suspended thread creation on pthreads: the thread starts at once but blocks on a
 * semaphore until resume posts it. The destructor of a never-resumed thread sets cancelled and
 * opens the gate, so the thread returns without running the function and can be joined before
 * Native is freed.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace norix::platform {

uint64_t currentThreadNumber()
{
    return static_cast<uint64_t>(pthread_self());
}

// pthreads has no suspended creation: the new thread waits on a start gate until resume().
struct Thread::Native {
    pthread_t handle{};
    sem_t startGate{};
    ThreadFunction function = nullptr;
    void* argument = nullptr;
    bool resumed = false;
    bool joined = false;
    bool cancelled = false;
};

static void* threadEntry(void* context)
{
    auto* native = static_cast<Thread::Native*>(context);
    while (sem_wait(&native->startGate) != 0 && errno == EINTR) {
    }
    // Read after the gate opens, so it sees cancelled as set before the post.
    if (!native->cancelled)
        native->function(native->argument);
    return nullptr;
}

Thread::Thread(ThreadFunction function, void* argument, size_t stackSize)
    : native_(new (std::nothrow) Native)
{
    if (!native_)
        return;
    native_->function = function;
    native_->argument = argument;
    sem_init(&native_->startGate, 0, 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize)
        pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    bool created = pthread_create(&native_->handle, &attributes, threadEntry, native_) == 0;
    pthread_attr_destroy(&attributes);
    if (!created) {
        sem_destroy(&native_->startGate);
        delete native_;
        native_ = nullptr;
    }
}

Thread::~Thread()
{
    if (!native_)
        return;
    if (!native_->resumed) {
        native_->cancelled = true;
        resume();
    }
    join();
    sem_destroy(&native_->startGate);
    delete native_;
}

void Thread::resume()
{
    if (!native_ || native_->resumed)
        return;
    native_->resumed = true;
    sem_post(&native_->startGate);
}

void Thread::join()
{
    // A thread never resumed has run nothing and could not be waited for; the joined flag makes
    // the wait happen at most once.
    if (!native_ || native_->joined || !native_->resumed)
        return;
    pthread_join(native_->handle, nullptr);
    native_->joined = true;
}

} // namespace norix::platform
