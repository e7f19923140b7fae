/*
 * Orders nodes by keys that live in the caller's array, with nodes_ and positions_ as inverse maps
 * that are written together. After the initial fill, each change finds its node through
 * positions_, alters that place and sifts up or down from there. The caller's array must outlive
 * the heap.
 */
#include "FastClusterWrapper/BinaryMinHeap.h"

namespace fastcluster {

BinaryMinHeap::BinaryMinHeap(std::vector<double>& keys, Node capacity)
    : keys_(keys), nodes_(static_cast<std::size_t>(capacity)), positions_(keys.size(), 0) {}

void BinaryMinHeap::fill(Node first, Node count) {
    size_ = count;
    for (Node p = 0; p < count; ++p) {
        nodes_[static_cast<std::size_t>(p)] = first + p;
        positions_[static_cast<std::size_t>(first + p)] = p;
    }
    // Leaves are heaps already, so sifting starts at the last parent: with 5 nodes that is
    // position 1, whose children are 3 and 4.
    for (Node p = size_ / 2 - 1; p >= 0; --p) {
        siftDown(p);
    }
}

void BinaryMinHeap::updateKeyDown(Node node, double key) {
    keys_[static_cast<std::size_t>(node)] = key;
    siftDown(positions_[static_cast<std::size_t>(node)]);
}

// The node must be in the heap: positions_ keeps its old entry after a node leaves, so a second
// removal would disturb another node's place.
void BinaryMinHeap::remove(Node node) {
    const Node p = positions_[static_cast<std::size_t>(node)];
    --size_;
    if (p == size_) {
        return;
    }
    const Node moved = nodes_[static_cast<std::size_t>(size_)];
    place(moved, p);
    // The last node may come from another branch and belong higher: with keys 1, 10, 2, 11, 12, 3,
    // 4, removing 11 puts 4 below 10, so it rises.
    if (key(moved) <= key(node)) {
        siftUp(p);
    } else {
        siftDown(p);
    }
}

void BinaryMinHeap::replace(Node old, Node fresh, double freshKey) {
    const Node p = positions_[static_cast<std::size_t>(old)];
    place(fresh, p);
    keys_[static_cast<std::size_t>(fresh)] = freshKey;
    if (freshKey <= key(old)) {
        siftUp(p);
    } else {
        siftDown(p);
    }
}

void BinaryMinHeap::place(Node node, Node position) {
    nodes_[static_cast<std::size_t>(position)] = node;
    positions_[static_cast<std::size_t>(node)] = position;
}

void BinaryMinHeap::swap(Node p, Node q) {
    const Node atP = nodes_[static_cast<std::size_t>(p)];
    place(nodes_[static_cast<std::size_t>(q)], p);
    place(atP, q);
}

void BinaryMinHeap::siftDown(Node position) {
    Node p = position;
    while (2 * p + 1 < size_) {
        Node child = 2 * p + 1;
        if (child + 1 < size_ && keyAt(child + 1) < keyAt(child)) {
            ++child;
        }
        if (!(keyAt(child) < keyAt(p))) {
            return;
        }
        swap(p, child);
        p = child;
    }
}

void BinaryMinHeap::siftUp(Node position) {
    Node p = position;
    while (p > 0 && keyAt(p) < keyAt((p - 1) / 2)) {
        swap(p, (p - 1) / 2);
        p = (p - 1) / 2;
    }
}

}  // namespace fastcluster
