#pragma once
// UntoldParameters: the parameters whose values a program switch changed and the host has not yet
// been told of. One bit per parameter in storage made at construction. A switch marks what it
// changed while it holds the preset bank; after giving the bank back, whoever tells the host
// claims each bit first, so that when two switches overlap (a host switching again from another
// thread while the first switch is still telling it), every changed value is told by one of them
// and none is lost between them.
//
// Threads: mark and claim on any thread, the audio thread too; they never wait, lock or
// allocate.
#include <atomic>
#include <cstdint>
#include <memory>

namespace norix {

class UntoldParameters {
public:
    // Raises std::bad_alloc.
    explicit UntoldParameters(int32_t parameterCount);

    // [any thread, lock-free] index must lie in [0, parameterCount).
    void mark(int32_t index);
    // [any thread, lock-free] True for the one caller that finds the index marked; it is unmarked.
    bool claim(int32_t index);
    // [any thread, lock-free] Unmarks every index.
    void clear();

private:
    static constexpr int32_t bitsPerWord = 32;
    std::atomic<uint32_t>& wordOf(int32_t index);
    static uint32_t bitOf(int32_t index);
    int32_t wordCount_;
    std::unique_ptr<std::atomic<uint32_t>[]> words_;
};

} // namespace norix
