/*
 * Exercises a mutex created on demand: one thread may lock it repeatedly and must unlock as often,
 * another thread's tryLock fails while it is held, racing first users create it exactly once, and
 * destroying it twice does no harm.
 */
#include "core/lazy_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace norix;

TEST(LazyMutex, IsReentrant)
{
    LazyMutex mutex;
    mutex.ensureCreated();
    mutex.lock();
    mutex.lock();
    // tryLock from the owning thread succeeds as well, making three holds, so three unlocks
    // follow.
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    mutex.unlock();
    mutex.unlock();
}

TEST(LazyMutex, TryLockFailsWhileAnotherThreadHoldsIt)
{
    LazyMutex mutex;
    mutex.ensureCreated();
    mutex.lock();
    bool taken = true;
    std::thread([&] { taken = mutex.tryLock(); }).join();
    EXPECT_FALSE(taken);
    mutex.unlock();
    std::thread([&] {
        taken = mutex.tryLock();
        if (taken)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

// Many threads race to create the section: exactly one wins and every thread ends up using it.
// Run under ASan (leaks) and TSan (races) as well.
TEST(LazyMutex, CreationRaceHasOneWinner)
{
    for (int round = 0; round < 20; ++round) {
        // A fresh mutex each round, never created up front, so the first LazyMutexLock among the
        // racing threads is what creates it.
        LazyMutex mutex;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        int counter = 0;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 100; ++i) {
                    LazyMutexLock lock(mutex);
                    ++counter;
                }
            });
        go = true;
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(counter, 800);
        EXPECT_TRUE(mutex.isCreated());
    }
}

TEST(LazyMutex, DestroyIsIdempotent)
{
    LazyMutex mutex;
    mutex.ensureCreated();
    mutex.destroy();
    EXPECT_FALSE(mutex.isCreated());
    mutex.destroy();
}
