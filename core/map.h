#pragma once
// Map: an ordered map over RedBlackTree, holding only a pointer to its tree so that an unused map
// costs one word and allocates nothing. The tree is created by the first insertion.
//
// Not thread-safe: the owner serialises access (the font's glyph cache runs under the font's lock).
#include "core/errors.h"
#include "core/red_black_tree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>

namespace norix {

template <typename Key, typename Value>
struct KeyValue {
    Key key{};
    Value value{};
};

// Orders KeyValue records by their keys alone.
template <typename KeyLess>
struct LessForAggregate {
    template <typename Record>
    bool operator()(const Record& a, const Record& b) const
    {
        return KeyLess{}(a.key, b.key);
    }
};

// Orders signed integers by their unsigned bit patterns: a negative key sorts after every
// non-negative one. Used where the keys are identifiers rather than quantities.
struct UnsignedOrderLess {
    bool operator()(int32_t a, int32_t b) const { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); }
};

template <typename Key, typename Value, typename KeyLess = std::less<Key>>
class Map {
public:
    using Entry = KeyValue<Key, Value>;
    using Tree = RedBlackTree<Entry, LessForAggregate<KeyLess>>;
    using Iterator = typename Tree::Iterator;

    Map() = default;
    Map(Map&&) noexcept = default;
    Map& operator=(Map&&) noexcept = default;

    // Replaces the value of a present key, else inserts (key, value). Raises OutOfMemoryError.
    void insertOrAssign(const Key& key, const Value& value)
    {
        if (!tree_) {
            tree_.reset(new (std::nothrow) Tree);
            if (!tree_)
                raiseOutOfMemory();
        }
        auto result = tree_->insert(Entry{key, value});
        if (!result.added)
            result.node->payload.value = value;
    }

    // The value stored for key, or null. Never creates the tree.
    Value* find(const Key& key) const
    {
        if (!tree_)
            return nullptr;
        auto* node = tree_->find(Entry{key, Value{}});
        return node ? &node->payload.value : nullptr;
    }

    uint64_t size() const { return tree_ ? tree_->size() : 0; }
    bool hasTree() const { return tree_ != nullptr; }
    // Ascending by key; an empty range before the first insertion.
    Iterator begin() const { return tree_ ? tree_->begin() : Iterator(); }
    Iterator end() const { return tree_ ? tree_->end() : Iterator(); }

private:
    std::unique_ptr<Tree> tree_;
};

} // namespace norix
