/*
 * Runs batches of numbered items on a fixed set of worker threads. startBatch publishes a task and
 * an item count under workLock_, and workers claim item indices one at a time from nextItem_. Each
 * worker runs the task with its own worker index and counts finished items under doneLock_; the
 * last one wakes the caller blocked in waitBatch. Each new batch first waits for the previous one,
 * so only one batch is in flight. Stopping sets stop_ and joins the threads, which drain the
 * running batch first.
 */
#include "core/thread_pool.h"

#include "core/errors.h"
#include "platform/system_info.h"
#include "platform/thread.h"

#include <cstdlib>
#include <new>

namespace norix {

struct ThreadPool::Worker {
    ThreadPool* pool = nullptr;
    int index = 0;
    std::unique_ptr<platform::Thread> thread;
};

static int chooseWorkerCount(int numThreads, int maxThreads, ThreadPool::ProcessorCountSource processorCount)
{
    // A numThreads of zero or less means one thread per processor, at least one, and a positive
    // maxThreads then caps it: 0 requested, 8 processors and maxThreads 4 gives 4.
    int count = numThreads;
    if (count <= 0) {
        count = processorCount ? processorCount() : platform::processorCount();
        if (count < 1)
            count = 1;
    }
    if (maxThreads > 0 && maxThreads < count)
        count = maxThreads;
    return count;
}

ThreadPool::ThreadPool(int numThreads, int maxThreads, size_t stackSize, ProcessorCountSource processorCount)
{
    workLock_.ensureCreated();
    doneLock_.ensureCreated();
    int count = chooseWorkerCount(numThreads, maxThreads, processorCount);
    workers_.reset(new (std::nothrow) Worker[count]);
    if (!workers_)
        raiseOutOfMemory();
    for (int i = 0; i < count; ++i) {
        Worker& worker = workers_[i];
        worker.pool = this;
        worker.index = i;
        worker.thread.reset(new (std::nothrow) platform::Thread(workerEntry, &worker, stackSize));
        if (!worker.thread || !worker.thread->valid())
            std::abort(); // a healthy process can always start a thread
    }
    // workerCount_ is set only once every thread exists, before any is resumed.
    workerCount_ = count;
    for (int i = 0; i < count; ++i)
        workers_[i].thread->resume();
}

ThreadPool::~ThreadPool()
{
    stopWorkers();
}

void ThreadPool::stopWorkers()
{
    if (workerCount_ == 0)
        return;
    // stop_ is set under workLock_ so that a worker which has just found no items cannot miss the
    // notify before it waits.
    workLock_.lock();
    stop_ = true;
    workLock_.unlock();
    workCondition_.notifyAll();
    for (int i = 0; i < workerCount_; ++i)
        workers_[i].thread.reset(); // joins
    workers_.reset();
    workerCount_ = 0;
}

void ThreadPool::workerEntry(void* worker)
{
    auto* self = static_cast<Worker*>(worker);
    self->pool->workerLoop(self->index);
}

void ThreadPool::workerLoop(int workerIndex)
{
    for (;;) {
        workLock_.lock();
        while (nextItem_ >= itemCount_) {
            // Items of a running batch are finished before a stop is obeyed.
            if (stop_) {
                workLock_.unlock();
                return;
            }
            workCondition_.wait(workLock_);
        }
        // The index, count and task are read together under the lock, so the worker keeps a
        // consistent view of the batch after unlocking.
        int item = nextItem_++;
        const int batchItems = itemCount_;
        TaskRef task = task_;
        workLock_.unlock();

        task(item, workerIndex);

        // Only the last item of a batch wakes the caller: waking it for every item would cost
        // a context switch per item.
        doneLock_.lock();
        // The count is compared with the batch's own item count: with 5 items, only the fifth
        // finisher sees doneCount_ reach 5.
        const bool batchDone = ++doneCount_ == batchItems;
        doneLock_.unlock();
        if (batchDone)
            doneCondition_.notifyOne();
    }
}

void ThreadPool::runParallelRef(int count, TaskRef task)
{
    // A single item runs on the caller as worker 0 without waking anyone, but a pending batch
    // still finishes first.
    if (count == 1) {
        waitBatch();
        task(0, 0);
        return;
    }
    startBatch(count, task);
    waitBatch();
}

void ThreadPool::startBatch(int count, TaskRef task)
{
    // Waiting first keeps a running batch's counters from being reset under its workers. A count
    // of zero or less starts nothing and leaves no batch pending.
    waitBatch();
    if (count <= 0)
        return;
    workLock_.lock();
    task_ = task;
    itemCount_ = count;
    nextItem_ = 0;
    doneCount_ = 0;
    workLock_.unlock();
    // With fewer items than workers, only as many workers as there are items are woken.
    if (count < workerCount_) {
        for (int i = 0; i < count; ++i)
            workCondition_.notifyOne();
    } else {
        workCondition_.notifyAll();
    }
    batchPending_ = true;
}

void ThreadPool::waitBatch()
{
    if (!batchPending_)
        return;
    doneLock_.lock();
    // The loop also absorbs spurious wake-ups.
    while (doneCount_ < itemCount_)
        doneCondition_.wait(doneLock_);
    doneLock_.unlock();
    batchPending_ = false;
}

} // namespace norix
