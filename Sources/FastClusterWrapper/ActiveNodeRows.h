#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FastClusterWrapper/SquaredDistanceKernels.h"

namespace fastcluster {

// Node ids are 32-bit: the entry refuses 2^31 points or more.
using Node = std::int32_t;

// The active nodes in ascending id order, each with its row (a point's values or a merged
// node's centroid), laid out in blocks and stripes for SquaredDistanceKernels.h. Slot s holds
// node nodeAt(s); slots follow the id order, and a new node, whose id is above all others,
// takes the next slot. A removed node leaves a hole (noNode) that scans skip; once holes
// outnumber a quarter of the active nodes, the nodes behind them move up and close them, so a
// scan measures little more than the active nodes, and moving them costs a few rows per merge.
// Holds at most about 1.25 × points rows, with room to read a whole stripe from any stripe's
// first slot.
class ActiveNodeRows {
  public:
    static constexpr Node noNode = -1;

    // The points 0 … count − 1, active, with their rows from `points` (row-major).
    ActiveNodeRows(const double* points, Node count, std::size_t dimension);

    std::size_t slotCount() const { return nodes_.size(); }
    Node nodeAt(std::size_t slot) const { return nodes_[slot]; }
    // The values of the block that starts at `slot`, a multiple of blockLanes; the blocks after
    // it follow.
    const double* blocksAt(std::size_t slot) const { return values_.data() + slot * dimension_; }

    bool isActive(Node node) const {
        return node >= 0 && slots_[static_cast<std::size_t>(node)] != noSlot;
    }
    // The active node with the smallest id; noNode when none is.
    Node first() const { return first_ < nodes_.size() ? nodes_[first_] : noNode; }
    // The active node's row into `row`, `dimension` values.
    void copyRow(Node node, double* row) const;

    // Makes `node`, above every id so far, active with the row.
    void append(Node node, const double* row);
    void remove(Node node);

  private:
    static constexpr std::uint32_t noSlot = UINT32_MAX;

    // Value 0 of the slot's row; value d lies d × blockLanes further on.
    std::size_t rowStart(std::size_t slot) const {
        return (slot - slot % blockLanes) * dimension_ + slot % blockLanes;
    }
    void closeHoles();

    std::size_t dimension_;
    // Node per slot, and slot per node (noSlot for an inactive one).
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> slots_;
    std::vector<double> values_;
    std::size_t active_ = 0;
    std::size_t first_ = 0;
};

}  // namespace fastcluster
