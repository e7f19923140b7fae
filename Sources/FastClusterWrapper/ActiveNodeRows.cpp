/*
 * Keeps the rows of the active nodes interleaved in blocks, with a two-way map between node ids
 * and slots. The constructor appends the points in id order; later a removal only marks a hole,
 * and the rows are packed again once holes are too many. A slot number or block pointer taken
 * before a removal may therefore refer to another node after it.
 */
#include "FastClusterWrapper/ActiveNodeRows.h"

namespace fastcluster {

namespace {

// Rounds up to a multiple of stripeLanes, 64: 64 slots stay 64, 65 become 128.
std::size_t wholeStripes(std::size_t slots) {
    return (slots + stripeLanes - 1) / stripeLanes * stripeLanes;
}

}  // namespace

ActiveNodeRows::ActiveNodeRows(const double* points, Node count, std::size_t dimension)
    : dimension_(dimension), slots_(2 * static_cast<std::size_t>(count) - 1, noSlot) {
    const auto pointCount = static_cast<std::size_t>(count);
    // Holes are closed before they pass a quarter of the active nodes and a stripe, so the
    // slots never pass this bound and the values never move.
    const std::size_t mostSlots = pointCount + (pointCount + stripeLanes) / 4 + 1;
    // For 100 points the bound is 100 + 41 + 1 = 142 slots, whose values take 192 rows.
    nodes_.reserve(mostSlots);
    values_.reserve(wholeStripes(mostSlots) * dimension);
    for (Node point = 0; point < count; ++point) {
        append(point, points + static_cast<std::size_t>(point) * dimension);
    }
}

void ActiveNodeRows::copyRow(Node node, double* row) const {
    // The node must be active: noSlot would index far outside the values.
    const double* value = values_.data() + rowStart(slots_[static_cast<std::size_t>(node)]);
    for (std::size_t d = 0; d < dimension_; ++d) {
        row[d] = value[d * blockLanes];
    }
}

void ActiveNodeRows::append(Node node, const double* row) {
    const std::size_t slot = nodes_.size();
    const std::size_t needed = wholeStripes(slot + 1) * dimension_;
    if (values_.size() < needed) {
        values_.resize(needed, 0.0);
    }
    double* value = values_.data() + rowStart(slot);
    for (std::size_t d = 0; d < dimension_; ++d) {
        value[d * blockLanes] = row[d];
    }
    nodes_.push_back(node);
    slots_[static_cast<std::size_t>(node)] = static_cast<std::uint32_t>(slot);
    ++active_;
}

void ActiveNodeRows::remove(Node node) {
    auto& slot = slots_[static_cast<std::size_t>(node)];
    nodes_[slot] = noNode;
    slot = noSlot;
    --active_;
    while (first_ < nodes_.size() && nodes_[first_] == noNode) {
        ++first_;
    }
    const std::size_t holes = nodes_.size() - active_;
    // With 100 nodes active, 41 holes may stay (164 is not above 164); a 42nd closes them all.
    if (4 * holes > active_ + stripeLanes) {
        closeHoles();
    }
}

void ActiveNodeRows::closeHoles() {
    // `to` never passes `from`, so a row only moves down onto a slot already dealt with, and the
    // id order survives.
    std::size_t to = 0;
    for (std::size_t from = 0; from < nodes_.size(); ++from) {
        const Node node = nodes_[from];
        if (node == noNode) {
            continue;
        }
        if (to != from) {
            const double* source = values_.data() + rowStart(from);
            double* target = values_.data() + rowStart(to);
            for (std::size_t d = 0; d < dimension_; ++d) {
                target[d * blockLanes] = source[d * blockLanes];
            }
            nodes_[to] = node;
            slots_[static_cast<std::size_t>(node)] = static_cast<std::uint32_t>(to);
        }
        ++to;
    }
    nodes_.resize(to);
    first_ = 0;
}

}  // namespace fastcluster
