#pragma once

#include <vector>

#include "FastClusterWrapper/ActiveNodeRows.h"

namespace fastcluster {

// A min-heap of nodes over an outside key array (node → key), with each node's position kept
// for updates; equal keys never move an element.
class BinaryMinHeap {
  public:
    // An empty heap for up to `capacity` nodes with ids below keys.size().
    BinaryMinHeap(std::vector<double>& keys, Node capacity);

    // Holds nodes first … first + count − 1, heapified.
    void fill(Node first, Node count);
    Node top() const { return nodes_[0]; }
    // Gives the node `key`, which is not below its old key, and sifts it down.
    void updateKeyDown(Node node, double key);
    void remove(Node node);
    // `fresh` takes the place of `old` with its key.
    void replace(Node old, Node fresh, double freshKey);

  private:
    double key(Node node) const { return keys_[static_cast<std::size_t>(node)]; }
    double keyAt(Node position) const { return key(nodes_[static_cast<std::size_t>(position)]); }
    void place(Node node, Node position);
    void swap(Node p, Node q);
    void siftDown(Node position);
    void siftUp(Node position);

    std::vector<double>& keys_;
    std::vector<Node> nodes_;
    std::vector<Node> positions_;
    Node size_ = 0;
};

}  // namespace fastcluster
