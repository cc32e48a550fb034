#pragma once
// RedBlackTree: an ordered set without duplicates over a strict "less" predicate.
//
// Layout: a sentinel node stands above the root (the root is its left child, the root's parent is
// the sentinel) and is the end of iteration; begin caches the leftmost node so that iteration
// starts without a descent. Nodes are allocated one at a time; a node's element never moves, so a
// node pointer stays valid until that very node is removed.
//
// 1. find / insert descend from the root: left when element < node, found when neither is less,
//    otherwise right. insert attaches a new red node at the first missing child.
// 2. Insertion fix-up: textbook recolouring and rotations until no red node has a red parent;
//    the root is black.
// 3. remove: a node with two children first trades places (links and colour) with its in-order
//    successor; the node then has at most one child, and the textbook deletion fix-up runs when a
//    black node leaves.
//
// Not thread-safe: the owner serialises access. insert allocates exactly one node; nothing else
// allocates. Allocation failure raises OutOfMemoryError and leaves the tree unchanged.
#include "core/errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <utility>

namespace norix {

template <typename T, typename Less = std::less<T>>
class RedBlackTree {
public:
    enum class Color : uint8_t { red = 0, black = 1 };

    struct Node {
        Node* left = nullptr;
        Node* right = nullptr;
        Node* parent = nullptr;
        T payload{};
        Color color = Color::red;
    };

    struct InsertResult {
        bool added;  // false: an equal element was already stored
        Node* node;  // the node holding the new or the equal element
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        explicit Iterator(Node* node = nullptr) : node_(node) {}
        const T& operator*() const { return node_->payload; }
        const T* operator->() const { return &node_->payload; }
        Iterator& operator++()
        {
            node_ = successor(node_);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return node_ == other.node_; }
        Node* node() const { return node_; }

    private:
        Node* node_;
    };

    RedBlackTree() = default;
    ~RedBlackTree() { clear(); }
    RedBlackTree(const RedBlackTree&) = delete;
    RedBlackTree& operator=(const RedBlackTree&) = delete;

    InsertResult insert(const T& element);
    Node* find(const T& element) const;
    // Unlinks and frees the node; returns the node that followed it (the sentinel after the last).
    Node* remove(Node* node);
    // Frees every element. Leaves the tree empty and usable.
    void clear();

    uint64_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    Node* root() const { return sentinel_.left; }
    Node* firstNode() const { return begin_; }
    Node* sentinel() const { return &sentinel_; }
    Iterator begin() const { return Iterator(begin_); }
    Iterator end() const { return Iterator(&sentinel_); }

    // In-order successor; the sentinel after the largest element.
    static Node* successor(Node* node);

private:
    static bool isRed(const Node* node) { return node && node->color == Color::red; }
    static bool isBlack(const Node* node) { return !isRed(node); }
    // The parent's pointer that designates this node (the sentinel's left for the root).
    static Node*& linkTo(Node* node) { return node == node->parent->left ? node->parent->left : node->parent->right; }

    void rotateLeft(Node* x);
    void rotateRight(Node* x);
    void rebalanceAfterInsert(Node* node);
    void rebalanceAfterRemove(Node* x);
    void swapWithSuccessor(Node* node, Node* next);

    mutable Node sentinel_; // payload default, never compared; colour red, no parent, no right child
    Node* begin_ = &sentinel_;
    uint64_t length_ = 0;
    [[no_unique_address]] Less less_{};
};

template <typename T, typename Less>
auto RedBlackTree<T, Less>::insert(const T& element) -> InsertResult
{
    Node* parent = &sentinel_;
    Node** link = &sentinel_.left;
    while (Node* node = *link) {
        parent = node;
        if (less_(element, node->payload))
            link = &node->left;
        else if (!less_(node->payload, element))
            return {false, node};
        else
            link = &node->right;
    }
    Node* created = new (std::nothrow) Node{nullptr, nullptr, parent, element, Color::red};
    if (!created)
        raiseOutOfMemory();
    *link = created;
    if (begin_ == &sentinel_)
        begin_ = created;
    else if (begin_->left)
        begin_ = begin_->left; // a new minimum
    ++length_;
    rebalanceAfterInsert(created);
    return {true, created};
}

template <typename T, typename Less>
auto RedBlackTree<T, Less>::find(const T& element) const -> Node*
{
    Node* node = sentinel_.left;
    while (node) {
        if (less_(element, node->payload))
            node = node->left;
        else if (!less_(node->payload, element))
            return node;
        else
            node = node->right;
    }
    return nullptr;
}

template <typename T, typename Less>
auto RedBlackTree<T, Less>::successor(Node* node) -> Node*
{
    if (node->right) {
        node = node->right;
        while (node->left)
            node = node->left;
        return node;
    }
    while (node->parent && node != node->parent->left)
        node = node->parent;
    return node->parent;
}

template <typename T, typename Less>
void RedBlackTree<T, Less>::rotateLeft(Node* x)
{
    Node* y = x->right;
    x->right = y->left;
    if (y->left)
        y->left->parent = x;
    linkTo(x) = y;
    y->parent = x->parent;
    y->left = x;
    x->parent = y;
}

template <typename T, typename Less>
void RedBlackTree<T, Less>::rotateRight(Node* x)
{
    Node* y = x->left;
    x->left = y->right;
    if (y->right)
        y->right->parent = x;
    linkTo(x) = y;
    y->parent = x->parent;
    y->right = x;
    x->parent = y;
}

template <typename T, typename Less>
void RedBlackTree<T, Less>::rebalanceAfterInsert(Node* node)
{
    // The root's parent is the sentinel, which is not a real node: stop there.
    while (node != root() && isRed(node->parent)) {
        Node* parent = node->parent;
        Node* grandparent = parent->parent;
        if (parent == grandparent->left) {
            Node* uncle = grandparent->right;
            if (isRed(uncle)) {
                parent->color = Color::black;
                uncle->color = Color::black;
                grandparent->color = Color::red;
                node = grandparent;
                continue;
            }
            if (node == parent->right) {
                rotateLeft(parent);
                parent = node;
            }
            parent->color = Color::black;
            grandparent->color = Color::red;
            rotateRight(grandparent);
            break;
        }
        Node* uncle = grandparent->left;
        if (isRed(uncle)) {
            parent->color = Color::black;
            uncle->color = Color::black;
            grandparent->color = Color::red;
            node = grandparent;
            continue;
        }
        if (node == parent->left) {
            rotateRight(parent);
            parent = node;
        }
        parent->color = Color::black;
        grandparent->color = Color::red;
        rotateLeft(grandparent);
        break;
    }
    root()->color = Color::black;
}

// next is the leftmost node of node's right subtree, so it has no left child.
template <typename T, typename Less>
void RedBlackTree<T, Less>::swapWithSuccessor(Node* node, Node* next)
{
    Node* left = node->left;
    Node* right = node->right;
    Node* nextParent = next->parent;
    Node* nextRight = next->right;

    linkTo(node) = next;
    next->parent = node->parent;
    next->left = left;
    left->parent = next;
    if (right == next) {
        next->right = node;
        node->parent = next;
    } else {
        next->right = right;
        right->parent = next;
        nextParent->left = node;
        node->parent = nextParent;
    }
    node->left = nullptr;
    node->right = nextRight;
    if (nextRight)
        nextRight->parent = node;
    std::swap(node->color, next->color);
}

template <typename T, typename Less>
void RedBlackTree<T, Less>::rebalanceAfterRemove(Node* x)
{
    while (x != root() && isBlack(x)) {
        Node* parent = x->parent;
        if (x == parent->left) {
            Node* sibling = parent->right;
            if (isRed(sibling)) {
                sibling->color = Color::black;
                parent->color = Color::red;
                rotateLeft(parent);
                sibling = parent->right;
            }
            if (isBlack(sibling->left) && isBlack(sibling->right)) {
                sibling->color = Color::red;
                x = parent;
                continue;
            }
            if (isBlack(sibling->right)) {
                sibling->left->color = Color::black;
                sibling->color = Color::red;
                rotateRight(sibling);
                sibling = parent->right;
            }
            sibling->color = parent->color;
            parent->color = Color::black;
            sibling->right->color = Color::black;
            rotateLeft(parent);
            x = root();
        } else {
            Node* sibling = parent->left;
            if (isRed(sibling)) {
                sibling->color = Color::black;
                parent->color = Color::red;
                rotateRight(parent);
                sibling = parent->left;
            }
            if (isBlack(sibling->left) && isBlack(sibling->right)) {
                sibling->color = Color::red;
                x = parent;
                continue;
            }
            if (isBlack(sibling->left)) {
                sibling->right->color = Color::black;
                sibling->color = Color::red;
                rotateLeft(sibling);
                sibling = parent->left;
            }
            sibling->color = parent->color;
            parent->color = Color::black;
            sibling->left->color = Color::black;
            rotateRight(parent);
            x = root();
        }
    }
    x->color = Color::black;
}

template <typename T, typename Less>
auto RedBlackTree<T, Less>::remove(Node* node) -> Node*
{
    Node* next = successor(node);
    if (begin_ == node)
        begin_ = next;
    if (node->left && node->right)
        swapWithSuccessor(node, next);
    Node* child = node->left ? node->left : node->right;
    if (child) {
        child->parent = node->parent;
        linkTo(node) = child;
        if (node->color == Color::black)
            rebalanceAfterRemove(child);
    } else {
        // A leaf stands in for its missing child during the fix-up and leaves afterwards.
        if (node->color == Color::black)
            rebalanceAfterRemove(node);
        linkTo(node) = nullptr;
    }
    delete node;
    --length_;
    return next;
}

template <typename T, typename Less>
void RedBlackTree<T, Less>::clear()
{
    // Post-order walk without recursion: free leaves, climbing back to their parents.
    Node* node = sentinel_.left;
    while (node) {
        if (node->left) {
            node = node->left;
        } else if (node->right) {
            node = node->right;
        } else {
            Node* parent = node->parent;
            linkTo(node) = nullptr;
            delete node;
            node = parent == &sentinel_ ? nullptr : parent;
        }
    }
    begin_ = &sentinel_;
    length_ = 0;
}

} // namespace norix
