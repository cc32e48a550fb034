#pragma once
// GrowArray: the growable array used throughout, over aligned heap blocks.
//
// 1. push: when full, storage grows to 2 x (count + 1) elements, then the element goes at the end.
// 2. resize(n): when capacity < n, storage grows to 2 x n; count becomes n (new elements uninitialised).
// 3. clear keeps the storage; release frees it.
// Elements must be trivially copyable: growing may move the storage byte for byte.
#include "core/aligned_block.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace norix {

template <typename T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>, "GrowArray moves its storage byte for byte");

public:
    explicit GrowArray(size_t alignment = 1) : alignment_(alignment) {}
    ~GrowArray() { release(); }

    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    GrowArray(GrowArray&& other) noexcept { swap(other); }
    GrowArray& operator=(GrowArray&& other) noexcept
    {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }

    void push(const T& value)
    {
        if (capacity_ < count_ + 1) {
            T copy = value; // value may live in the storage about to move
            reserveExactly(2 * (count_ + 1));
            data_[count_++] = copy;
            return;
        }
        data_[count_++] = value;
    }

    void resize(size_t n)
    {
        if (capacity_ < n)
            reserveExactly(2 * n);
        count_ = n;
    }

    void clear() { count_ = 0; }

    void release()
    {
        freeAlignedBlock(data_, alignment_);
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    size_t size() const { return count_; }
    size_t capacity() const { return capacity_; }
    size_t alignment() const { return alignment_; }
    bool empty() const { return count_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    void swap(GrowArray& other) noexcept
    {
        std::swap(count_, other.count_);
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
        std::swap(alignment_, other.alignment_);
    }

private:
    void reserveExactly(size_t elements)
    {
        data_ = static_cast<T*>(resizeAlignedBlock(data_, elements * sizeof(T), alignment_));
        capacity_ = elements;
    }

    size_t count_ = 0;
    T* data_ = nullptr;
    size_t capacity_ = 0;
    size_t alignment_ = 1;
};

} // namespace norix
