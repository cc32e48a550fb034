#pragma once
// SemaphoreQueue: a bounded FIFO of fixed-size messages between any threads. Producers wait for
// space; the consumer never waits. Two semaphores count the free and the used slots; the lock
// guards the indices and the storage only for the moment of a copy.
#include "core/errors.h"
#include "core/lazy_mutex.h"
#include "platform/semaphore.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace norix {

template <typename T>
class SemaphoreQueue {
public:
    // capacity > 0 messages. Raises OutOfMemoryError.
    explicit SemaphoreQueue(uint32_t capacity) : items_(0), space_(capacity)
    {
        if (capacity == 0)
            std::abort(); // a programming error: every push would wait forever
        storage_.reset(new (std::nothrow) T[capacity]);
        if (!storage_)
            raiseOutOfMemory();
        lock_.ensureCreated();
        capacity_ = capacity;
    }
    // No thread may use the queue any more; messages still queued are discarded.
    ~SemaphoreQueue() = default;
    SemaphoreQueue(const SemaphoreQueue&) = delete;
    SemaphoreQueue& operator=(const SemaphoreQueue&) = delete;

    // [any thread] Appends a copy of message, waiting while the queue is full.
    void push(const T& message)
    {
        space_.wait();
        lock_.lock();
        storage_[(readIndex_ + count_) % capacity_] = message;
        ++count_;
        lock_.unlock();
        items_.post();
    }

    // [any thread, never waits] Takes the oldest message into out and returns true; returns false
    // with out set to T{} when the queue is empty.
    bool pop(T& out)
    {
        out = T{};
        if (!items_.tryWait())
            return false;
        lock_.lock();
        out = storage_[readIndex_];
        readIndex_ = (readIndex_ + 1) % capacity_;
        --count_;
        lock_.unlock();
        space_.post();
        return true;
    }

    uint32_t capacity() const { return capacity_; }

private:
    uint32_t capacity_ = 0;
    std::unique_ptr<T[]> storage_;
    uint32_t readIndex_ = 0; // under lock_
    uint32_t count_ = 0;     // under lock_
    LazyMutex lock_;
    platform::Semaphore items_;
    platform::Semaphore space_;
};

} // namespace norix
