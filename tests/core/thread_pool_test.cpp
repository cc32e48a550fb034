#include "core/thread_pool.h"
#include "core/wait_condition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace norix;

TEST(ThreadPool, WorkerCountFollowsProcessorsAndCaps)
{
    struct Case {
        int numThreads, maxThreads;
        int (*processors)();
        int expected;
    };
    const Case cases[] = {
        {0, 2, [] { return 1; }, 1}, // the editor's pool on one processor
        {0, 2, [] { return 4; }, 2}, // and on four
        {0, 0, [] { return 3; }, 3},
        {0, 2, [] { return 0; }, 1}, // a platform that reports nothing still gets a worker
        {3, 0, [] { return 1; }, 3}, // an explicit count ignores the processors
        {5, 2, [] { return 8; }, 2},
    };
    for (const Case& c : cases) {
        ThreadPool pool(c.numThreads, c.maxThreads, 0, c.processors);
        EXPECT_EQ(pool.workerCount(), c.expected) << c.numThreads << " " << c.maxThreads;
    }
}

// Repeated so that the hand-over between batches is exercised (and raced under ThreadSanitizer).
TEST(ThreadPool, EachItemRunsExactlyOnceOnAWorker)
{
    ThreadPool pool(0, 2, 0, [] { return 4; });
    ASSERT_EQ(pool.workerCount(), 2);
    const auto caller = std::this_thread::get_id();
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> runs[5] = {};
        std::atomic<int> badWorker{0};
        std::atomic<int> onCaller{0};
        pool.runParallel(5, [&](int item, int worker) {
            runs[item].fetch_add(1);
            if (worker < 0 || worker > 1)
                badWorker.fetch_add(1);
            if (std::this_thread::get_id() == caller)
                onCaller.fetch_add(1);
        });
        for (auto& count : runs)
            ASSERT_EQ(count.load(), 1) << "round " << round;
        ASSERT_EQ(badWorker.load(), 0);
        ASSERT_EQ(onCaller.load(), 0);
    }
}

TEST(ThreadPool, BatchOfOneRunsOnTheCallerAsItemZeroWorkerZero)
{
    ThreadPool pool(2, 0, 0);
    std::thread::id ranOn;
    int item = -1, worker = -1, calls = 0;
    pool.runParallel(1, [&](int i, int w) {
        ranOn = std::this_thread::get_id();
        item = i;
        worker = w;
        ++calls;
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(item, 0);
    EXPECT_EQ(worker, 0);
    EXPECT_EQ(calls, 1);
}

TEST(ThreadPool, EmptyBatchesReturnAtOnce)
{
    ThreadPool pool(2, 0, 0);
    int calls = 0;
    pool.runParallel(0, [&](int, int) { ++calls; });
    pool.runParallel(-3, [&](int, int) { ++calls; });
    pool.waitBatch(); // nothing pending
    EXPECT_EQ(calls, 0);
}

TEST(ThreadPool, CallerWorksBetweenStartAndWait)
{
    ThreadPool pool(2, 0, 0);
    std::atomic<int> sum{0};
    auto task = [&](int item, int) { sum.fetch_add(item + 1); };
    pool.startBatch(100, task);
    int own = 0;
    for (int i = 0; i < 1000; ++i)
        own += i;
    pool.waitBatch();
    EXPECT_EQ(sum.load(), 5050);
    EXPECT_EQ(own, 499500);
}

TEST(ThreadPool, DestroyingAPoolEndsItsWorkers)
{
    for (int workers : {1, 2, 4}) {
        ThreadPool idle(workers, 0, 0); // never used
    }
    std::atomic<int> runs{0};
    {
        ThreadPool used(2, 0, 64 * 1024);
        for (int round = 0; round < 2; ++round)
            used.runParallel(10, [&](int, int) { runs.fetch_add(1); });
    }
    EXPECT_EQ(runs.load(), 20);
}

TEST(ThreadPool, DestroyingAPoolWithABatchInFlightRunsEveryItem)
{
    constexpr int items = 20000;
    std::atomic<int> runs{0};
    std::atomic<bool> destroying{false};
    auto task = [&](int, int) {
        while (!destroying.load()) // every worker is inside an item when the destructor starts
            std::this_thread::yield();
        runs.fetch_add(1);
    };
    auto pool = std::make_unique<ThreadPool>(2, 0, 0);
    pool->startBatch(items, task);
    destroying = true;
    pool.reset(); // no waitBatch: the destructor itself must let the batch finish
    EXPECT_EQ(runs.load(), items);
}

namespace {

// Threads that each wait for a ticket under the condition's lock and count themselves woken.
struct TicketWaiters {
    LazyMutex lock;
    WaitCondition condition;
    int tickets = 0; // under lock
    int woken = 0;   // under lock
    std::vector<std::thread> threads;

    void start(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                lock.lock();
                while (tickets == 0)
                    condition.wait(lock);
                --tickets;
                ++woken;
                lock.unlock();
            });
    }
    int wokenNow()
    {
        LazyMutexLock hold(lock);
        return woken;
    }
    void waitUntilWoken(int count)
    {
        while (wokenNow() < count)
            std::this_thread::yield();
    }
    void give(int count, bool all)
    {
        lock.lock();
        tickets += count;
        lock.unlock();
        condition.notify(all);
    }
    void join()
    {
        for (auto& thread : threads)
            thread.join();
    }
};

} // namespace

TEST(WaitCondition, NotifyWithNobodyWaitingIsNotRemembered)
{
    LazyMutex lock;
    WaitCondition condition;
    condition.notifyOne();
    condition.notifyAll();
    lock.lock();
    EXPECT_FALSE(condition.wait(lock, 20)); // times out: nothing was stored for it
    EXPECT_TRUE(lock.tryLock());            // held again after the wait
    lock.unlock();
    lock.unlock();
}

TEST(WaitCondition, NotifyOneAndNotifyAllWakeWaiters)
{
    TicketWaiters waiters;
    waiters.lock.ensureCreated();
    waiters.start(4);
    waiters.give(1, false);
    waiters.waitUntilWoken(1);
    waiters.give(1, false);
    waiters.waitUntilWoken(2);
    waiters.give(2, true);
    waiters.join();
    EXPECT_EQ(waiters.woken, 4);
}

TEST(WaitCondition, TimedOutWaitersDoNotSwallowLaterNotifies)
{
    LazyMutex lock;
    WaitCondition condition;
    lock.lock();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(condition.wait(lock, 1));
    lock.unlock();
    // The gone waiters above must not turn the next notifies into no-ops for a real waiter.
    bool woken = false;
    bool finished = false;
    std::thread waiter([&] {
        lock.lock();
        woken = condition.wait(lock, 10000);
        finished = true;
        lock.unlock();
    });
    for (;;) {
        condition.notifyOne(); // repeated: the waiter may not have arrived yet
        LazyMutexLock hold(lock);
        if (finished)
            break;
    }
    waiter.join();
    EXPECT_TRUE(woken);
}
