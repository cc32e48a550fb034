/*
 * Exercises the platform layer's critical section, threads, semaphores, clock and library loading
 * under gtest. Threads start suspended and run only after resume(), and each worker posts a
 * Semaphore that the main thread waits on before checking what the worker recorded.
 */
#include "platform/critical_section.h"
#include "platform/module.h"
#include "platform/semaphore.h"
#include "platform/system_info.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace norix::platform;

TEST(CriticalSection, ReentrantAndExclusive)
{
    // otherTook starts true, so the expectation below fails unless the other thread's tryEnter
    // really ran and was refused.
    struct Shared {
        CriticalSection section{40};
        Semaphore finished;
        std::atomic<bool> otherTook{true};
    } shared;
    shared.section.enter();
    EXPECT_TRUE(shared.section.tryEnter()); // re-entrant for the owner
    Thread other([](void* context) {
        auto* s = static_cast<Shared*>(context);
        s->otherTook = s->section.tryEnter();
        s->finished.post();
    }, &shared, 0);
    other.resume();
    shared.finished.wait();
    EXPECT_FALSE(shared.otherTook.load());
    // One leave for each entry: the section was entered twice, by enter and by the successful
    // tryEnter.
    shared.section.leave();
    shared.section.leave();
}

namespace {

struct Counter {
    CriticalSection section{40};
    Semaphore done;
    long value = 0;
};

// Two threads each add 10000 under the section, so any lost update shows as a total below 20000.
void addMany(void* context)
{
    auto* counter = static_cast<Counter*>(context);
    for (int i = 0; i < 10000; ++i) {
        counter->section.enter();
        ++counter->value;
        counter->section.leave();
    }
    counter->done.post();
}

} // namespace

TEST(Thread, RunsOnlyAfterResumeAndJoins)
{
    Counter counter;
    Thread a(addMany, &counter, 64 * 1024);
    Thread b(addMany, &counter, 0);
    ASSERT_TRUE(a.valid());
    ASSERT_TRUE(b.valid());
    EXPECT_FALSE(counter.done.tryWait()); // suspended threads have not run
    a.resume();
    b.resume();
    // One wait for each worker's post, so both loops have finished before the joins and the total
    // check.
    counter.done.wait();
    counter.done.wait();
    a.join();
    b.join();
    EXPECT_EQ(counter.value, 20000);
}

TEST(Thread, NeverResumedThreadIsReleasedUnrun)
{
    Counter counter;
    {
        // Destroying a thread that was never resumed must release it without running addMany, so
        // value stays 0.
        Thread idle(addMany, &counter, 0);
    }
    EXPECT_EQ(counter.value, 0);
}

TEST(Semaphore, CountsPosts)
{
    Semaphore semaphore(1);
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.tryWait());
    // post(2) adds two counts: wait takes one, tryWait the other, and the next tryWait finds none.
    semaphore.post(2);
    semaphore.wait();
    EXPECT_TRUE(semaphore.tryWait());
    EXPECT_FALSE(semaphore.tryWait());
}

TEST(Semaphore, TimedWaitTakesACountOrExpires)
{
    Semaphore semaphore(1);
    // waitFor(0) takes the single count without blocking; with none left, both a zero and a 20 ms
    // wait report expiry.
    EXPECT_TRUE(semaphore.waitFor(0));
    EXPECT_FALSE(semaphore.waitFor(0));
    EXPECT_FALSE(semaphore.waitFor(20));
    semaphore.post();
    EXPECT_TRUE(semaphore.waitFor(1000));
}

TEST(SystemInfo, ClockAndProcessors)
{
    EXPECT_GE(processorCount(), 1);
    EXPECT_GT(monotonicFrequency(), 0);
    int64_t first = monotonicTicks();
    int64_t second = monotonicTicks();
    EXPECT_GE(second, first);
    uint64_t tsc = timeStampCounter();
    EXPECT_GE(timeStampCounter(), tsc);
}

TEST(Module, PathAndSymbolLookup)
{
    std::string path = modulePathOf(reinterpret_cast<const void*>(&processorCount));
    EXPECT_FALSE(path.empty());
#if defined(_WIN32)
    const char* library = "kernel32.dll";
    const char* symbol = "GetTickCount";
#else
    const char* library = "libm.so.6";
    const char* symbol = "cos";
#endif
    void* handle = openLibrary(library);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(findSymbol(handle, symbol), nullptr);
    // A missing symbol and a missing library are both expected to give null.
    EXPECT_EQ(findSymbol(handle, "no_such_symbol_anywhere"), nullptr);
    closeLibrary(handle);
    EXPECT_EQ(openLibrary("no-such-library-here"), nullptr);
}
