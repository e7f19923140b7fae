/*
 * Clusters points by repeatedly joining the two nodes with the closest centroids. A first pass
 * finds each point's nearest neighbor among the lower ids; the merge loop then takes the smallest
 * such distance from a heap, renewing an outdated entry only when it reaches the top, and the
 * merges become output rows at the end. The heap reads its keys straight from minimum_, so a new
 * value for a node in the heap must be followed by a heap update. Each pair is recorded at its
 * higher id, so the lowest active node is not in the heap.
 */
#include "FastClusterWrapper/CentroidLinkage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FastClusterWrapper/BinaryMinHeap.h"
#include "FastClusterWrapper/SquaredDistanceKernels.h"

namespace fastcluster {

namespace {

// b is a predecessor of a, so b < a; the distance stays squared until the output is written.
struct Merge {
    Node a;
    Node b;
    double squaredDistance;
};

// The nearest of the candidates offered so far: the first of the smallest distances.
struct Nearest {
    Node node = ActiveNodeRows::noNode;
    double squaredDistance = 0;

    void offer(Node candidate, double sum) {
        // NaN compares false with everything: as the first candidate it would never be displaced,
        // and later it would be passed over unnoticed.
        if (std::isnan(sum)) {
            throw NotANumberDistance();
        }
        if (node == ActiveNodeRows::noNode || sum < squaredDistance) {
            node = candidate;
            squaredDistance = sum;
        }
    }
};

class Linkage {
  public:
    // Points and merged nodes share the ids 0 … 2n − 2, hence 2n − 1 entries per node array: 7 for
    // 4 points. A size of 1 is right for points and is overwritten for merged nodes.
    Linkage(const double* features, Node n, std::size_t dimension)
        : features_(features),
          n_(n),
          dimension_(dimension),
          rows_(features, n, dimension),
          neighbor_(2 * static_cast<std::size_t>(n) - 1, ActiveNodeRows::noNode),
          minimum_(2 * static_cast<std::size_t>(n) - 1, 0.0),
          sizes_(2 * static_cast<std::size_t>(n) - 1, 1),
          query_(dimension),
          other_(dimension) {}

    void run(double* output);

  private:
    const double* point(Node node) const {
        return features_ + static_cast<std::size_t>(node) * dimension_;
    }
    void keep(Node node, const Nearest& nearest) {
        neighbor_[static_cast<std::size_t>(node)] = nearest.node;
        minimum_[static_cast<std::size_t>(node)] = nearest.squaredDistance;
    }
    void nearestPredecessorsOfPoints();
    void nearestPredecessor(Node node, const double* row);
    std::vector<Merge> merge();

    const double* features_;
    Node n_;
    std::size_t dimension_;
    ActiveNodeRows rows_;
    std::vector<Node> neighbor_;
    std::vector<double> minimum_;
    std::vector<std::int64_t> sizes_;
    std::vector<double> query_;
    std::vector<double> other_;
};

// Each point against every point below it, groupQueries points at a time: the rows of the
// points below are read once for the whole group, and each point takes the candidates below
// it in id order.
void Linkage::nearestPredecessorsOfPoints() {
    constexpr auto group = static_cast<Node>(groupQueries);
    Node first = 1;
    for (; first + group <= n_; first += group) {
        const double* queries[groupQueries];
        Nearest nearest[groupQueries];
        for (std::size_t q = 0; q < groupQueries; ++q) {
            queries[q] = point(first + static_cast<Node>(q));
        }
        // Slot equals id before the first merge. For points 17 … 20 the end is 20, so slots 0 … 31
        // are measured in two steps, and point 17 takes only 0 … 16 of them.
        const auto end = static_cast<std::size_t>(first + group - 1);
        double sums[groupQueries * groupLanes];
        for (std::size_t slot = 0; slot < end; slot += groupLanes) {
            groupSquaredDistances(queries, rows_.blocksAt(slot), dimension_, sums);
            for (std::size_t q = 0; q < groupQueries; ++q) {
                const auto below = static_cast<std::size_t>(first) + q;
                for (std::size_t l = 0; l < groupLanes && slot + l < below; ++l) {
                    nearest[q].offer(rows_.nodeAt(slot + l), sums[q * groupLanes + l]);
                }
            }
        }
        for (std::size_t q = 0; q < groupQueries; ++q) {
            keep(first + static_cast<Node>(q), nearest[q]);
        }
    }
    for (; first < n_; ++first) {
        nearestPredecessor(first, point(first));
    }
}

// The nearest active node below `node`, whose row is given, scanning the active nodes in id
// order a stripe at a time.
void Linkage::nearestPredecessor(Node node, const double* row) {
    Nearest nearest;
    double sums[stripeLanes];
    const std::size_t slots = rows_.slotCount();
    for (std::size_t slot = 0; slot < slots; slot += stripeLanes) {
        stripeSquaredDistances(row, rows_.blocksAt(slot), dimension_, sums);
        // A full stripe is measured even when fewer slots remain; the lanes past the last slot
        // belong to no node and are cut off here.
        const std::size_t end = std::min(slot + stripeLanes, slots);
        for (std::size_t s = slot; s < end; ++s) {
            const Node candidate = rows_.nodeAt(s);
            // Ids rise with the slots, so nothing further on can lie below `node`. Holes are −1
            // and pass this test to be skipped next.
            if (candidate >= node) {
                keep(node, nearest);
                return;
            }
            if (candidate != ActiveNodeRows::noNode) {
                nearest.offer(candidate, sums[s - slot]);
            }
        }
    }
    keep(node, nearest);
}

std::vector<Merge> Linkage::merge() {
    std::vector<Merge> merges;
    merges.reserve(static_cast<std::size_t>(n_ - 1));
    BinaryMinHeap heap(minimum_, n_ - 1);
    heap.fill(1, n_ - 1);
    for (Node k = n_; k <= 2 * n_ - 2; ++k) {
        Node a = heap.top();
        Node b = neighbor_[static_cast<std::size_t>(a)];
        // Nodes below a given id only ever disappear, so an outdated key is still a lower bound,
        // and a key with an active neighbor is exact. The first top with an active neighbor is
        // thus the closest pair. A rescan finds a candidate, since each heap node has an active
        // node below it.
        while (!rows_.isActive(b)) {
            rows_.copyRow(a, query_.data());
            nearestPredecessor(a, query_.data());
            heap.updateKeyDown(a, minimum_[static_cast<std::size_t>(a)]);
            a = heap.top();
            b = neighbor_[static_cast<std::size_t>(a)];
        }
        merges.push_back({a, b, minimum_[static_cast<std::size_t>(a)]});
        const auto sizeA = sizes_[static_cast<std::size_t>(a)];
        const auto sizeB = sizes_[static_cast<std::size_t>(b)];
        sizes_[static_cast<std::size_t>(k)] = sizeA + sizeB;
        // The last node holds all points, so there is nothing left to measure it against.
        if (k == 2 * n_ - 2) {
            break;
        }
        // Both rows are copied before the removals, which drop their slots and may move other
        // rows.
        rows_.copyRow(a, query_.data());
        rows_.copyRow(b, other_.data());
        rows_.remove(a);
        rows_.remove(b);
        const auto weightA = static_cast<double>(sizeA);
        const auto weightB = static_cast<double>(sizeB);
        for (std::size_t d = 0; d < dimension_; ++d) {
            // Sizes 3 and 1 with values 2 and 6 give (6 + 6) / 4 = 3.
            query_[d] = (weightA * query_[d] + weightB * other_[d]) / (weightA + weightB);
        }
        // The parts are already removed here; otherwise the new node could pick one of them as its
        // neighbor.
        nearestPredecessor(k, query_.data());
        rows_.append(k, query_.data());
        // The node that became the first active one has no predecessor left, and b is gone.
        const Node first = rows_.first();
        // With 0, 1, 2, 3 active, joining 2 with 0 makes 1 the first, so 1 leaves the heap, which
        // never held 0; joining 3 with 2 keeps 0 first, so 2 leaves.
        heap.remove(b < first ? first : b);
        heap.replace(a, k, minimum_[static_cast<std::size_t>(k)]);
    }
    return merges;
}

void Linkage::run(double* output) {
    nearestPredecessorsOfPoints();
    const auto merges = merge();
    for (std::size_t row = 0; row < merges.size(); ++row) {
        const auto& made = merges[row];
        double* out = output + 4 * row;
        out[0] = static_cast<double>(std::min(made.a, made.b));
        out[1] = static_cast<double>(std::max(made.a, made.b));
        out[2] = std::sqrt(made.squaredDistance);
        // A node's size does not change once it is made, so the parts still have the sizes they
        // were merged with.
        out[3] = static_cast<double>(sizes_[static_cast<std::size_t>(made.a)] +
                                     sizes_[static_cast<std::size_t>(made.b)]);
    }
}

}  // namespace

void centroidLinkage(const double* features, Node n, std::size_t dimension, double* output) {
    Linkage(features, n, dimension).run(output);
}

}  // namespace fastcluster
