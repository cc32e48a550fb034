#pragma once
// Seqlocked<T>: a small value written by one thread and read whole, never torn, by any thread.
//
// 1. The writer makes the sequence odd, stores the words (release), makes it even again (release).
// 2. A reader loads an even sequence (acquire), the words (acquire), and the sequence once more;
//    when it changed, a write overlapped and the reader tries again.
// Every word is an atomic, so readers and the writer never race in the language's sense.
// T: trivially copyable, a whole number of 32-bit words.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace norix {

template <typename T>
class Seqlocked {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(uint32_t) == 0);
    static constexpr size_t wordCount = sizeof(T) / sizeof(uint32_t);

public:
    explicit Seqlocked(const T& value = T{}) { store(value); }
    Seqlocked(const Seqlocked&) = delete;
    Seqlocked& operator=(const Seqlocked&) = delete;

    // [one writer thread at a time]
    void store(const T& value)
    {
        uint32_t words[wordCount];
        std::memcpy(words, &value, sizeof(T));
        sequence_.fetch_add(1, std::memory_order_acquire); // odd: a write is under way
        for (size_t i = 0; i < wordCount; ++i)
            words_[i].store(words[i], std::memory_order_release);
        sequence_.fetch_add(1, std::memory_order_release);
    }

    // [any thread, lock-free for the writer; a reader retries only while a write overlaps]
    T load() const
    {
        uint32_t words[wordCount];
        for (;;) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            for (size_t i = 0; i < wordCount; ++i)
                words[i] = words_[i].load(std::memory_order_acquire);
            if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before)
                break;
        }
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

private:
    std::atomic<uint32_t> sequence_{0};
    std::atomic<uint32_t> words_[wordCount] = {};
};

} // namespace norix
