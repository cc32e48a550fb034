#pragma once
// ThreadPool: a fixed set of worker threads that run one indexed batch of work items at a time;
// the caller waits until every item is done. The editor owns one for drawing and compositing.
//
// 1. A batch publishes (task, item count) under the work lock and wakes as many workers as it
//    has items (all of them when it has at least as many items as workers).
// 2. Workers take items in increasing order under the work lock, run them unlocked, and count
//    them done under the done lock; the caller sleeps on the done condition until all are done.
// 3. Between batches the workers sleep on the work condition and use no processor time.
// A batch of one item runs on the caller's thread as (item 0, worker 0) and wakes nobody.
//
// Ownership: the pool owns its threads; the task is borrowed for the duration of the batch.
#include "core/lazy_mutex.h"
#include "core/wait_condition.h"

#include <cstddef>
#include <memory>
#include <type_traits>

namespace norix {

namespace platform {
class Thread;
}

// A borrowed callable run as task(item index, worker index). Allocates nothing; the callable
// must outlive every call.
class TaskRef {
public:
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TaskRef>)
    TaskRef(F& callable) // implicit, like a function reference
        : context_(const_cast<void*>(static_cast<const void*>(&callable))),
          call_([](void* context, int item, int worker) { (*static_cast<F*>(context))(item, worker); })
    {
    }
    TaskRef() = default;

    void operator()(int item, int worker) const { call_(context_, item, worker); }

private:
    void* context_ = nullptr;
    void (*call_)(void*, int, int) = nullptr;
};

class ThreadPool {
public:
    // Where the processor count comes from; replaceable so tests can pretend any machine.
    using ProcessorCountSource = int (*)();

    // Workers: numThreads, or the processor count (at least 1) when numThreads is 0; then capped
    // by maxThreads when that is not 0. stackSize 0 takes the platform default. The editor passes
    // (0, 2, 0). Failure to start a thread stops the process. [UI thread]
    ThreadPool(int numThreads, int maxThreads, size_t stackSize, ProcessorCountSource processorCount = nullptr);
    // Lets the workers finish the items already handed out, then ends and joins them. [UI thread]
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs task(i, worker) for every i in [0, count) and returns when all are done. Items run
    // concurrently on the workers (worker in [0, workerCount())) and must touch only their own data;
    // count 1 runs task(0, 0) on the calling thread; count 0 or less returns at once. Tasks must
    // not throw: an exception on a worker thread ends the process.
    template <typename Task>
    void runParallel(int count, Task&& task)
    {
        runParallelRef(count, TaskRef(task));
    }
    void runParallelRef(int count, TaskRef task);

    // The two halves of runParallel, for callers that work on their own thread in between. The
    // task must stay alive until waitBatch returns. A pending batch is waited for first.
    void startBatch(int count, TaskRef task);
    // Returns when the started batch is done; at once when none is pending.
    void waitBatch();

    int workerCount() const { return workerCount_; }

private:
    struct Worker;
    static void workerEntry(void* worker);
    void workerLoop(int workerIndex);
    void stopWorkers();

    LazyMutex workLock_;
    WaitCondition workCondition_;
    LazyMutex doneLock_;
    WaitCondition doneCondition_;

    // Under workLock_ (doneCount_ under doneLock_ once the batch runs).
    TaskRef task_;
    int itemCount_ = 0;
    int nextItem_ = 0;
    int doneCount_ = 0;
    bool stop_ = false;

    bool batchPending_ = false; // the caller's own thread only
    int workerCount_ = 0;
    std::unique_ptr<Worker[]> workers_;
};

} // namespace norix
