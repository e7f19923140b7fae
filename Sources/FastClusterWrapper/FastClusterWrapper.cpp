#include "FastClusterWrapper/FastClusterWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// A distance that is not a number: the clustering cannot order it.
struct NotANumberDistance : std::exception {};

// Node ids are 32-bit: the entry refuses 2^31 points or more.
using Node = std::int32_t;

constexpr int distanceLanes = 4;

// Up to four squared distances of x to the rows y, each a fused multiply-add chain over the
// dimensions in order; four chains run side by side. Cloned for processors with fused
// multiply-add instructions, where std::fma is one instruction instead of a library call.
[[gnu::target_clones("arch=x86-64-v3", "default")]] void laneSquaredDistances(
    const double* x, const double* const* y, int count, std::size_t dimension, double* sums) {
    double partial[distanceLanes] = {};
    if (count == distanceLanes) {
        for (std::size_t d = 0; d < dimension; ++d) {
            for (int l = 0; l < distanceLanes; ++l) {
                const double difference = x[d] - y[l][d];
                partial[l] = std::fma(difference, difference, partial[l]);
            }
        }
    } else {
        for (int l = 0; l < count; ++l) {
            for (std::size_t d = 0; d < dimension; ++d) {
                const double difference = x[d] - y[l][d];
                partial[l] = std::fma(difference, difference, partial[l]);
            }
        }
    }
    for (int l = 0; l < count; ++l) {
        sums[l] = partial[l];
    }
}

// The points and the centroid of every node made so far, with each node's size.
class CentroidDissimilarity {
  public:
    CentroidDissimilarity(const double* features, Node count, std::size_t dimension)
        : features_(features),
          count_(count),
          dimension_(dimension),
          centroids_(static_cast<std::size_t>(count - 1) * dimension),
          sizes_(static_cast<std::size_t>(2 * count - 1), 1) {}

    const double* row(Node node) const {
        return node < count_
                   ? features_ + static_cast<std::size_t>(node) * dimension_
                   : centroids_.data() + static_cast<std::size_t>(node - count_) * dimension_;
    }

    // The squared Euclidean distance of two nodes, summed over the dimensions in order.
    double sqeuclideanExtended(Node a, Node b) const {
        double sum = 0;
        squaredDistances(a, &b, 1, &sum);
        return sum;
    }

    // The squared distances of `node` to up to `lanes` others at once: each sum runs over the
    // dimensions in order, as sqeuclideanExtended's does, while the independent sums of the
    // lanes keep the processor busy.
    static constexpr int lanes = distanceLanes;
    void squaredDistances(Node node, const Node* others, int count, double* sums) const {
        const double* y[lanes] = {};
        for (int l = 0; l < count; ++l) {
            y[l] = row(others[l]);
        }
        laneSquaredDistances(row(node), y, count, dimension_, sums);
        for (int l = 0; l < count; ++l) {
            if (std::isnan(sums[l])) {
                throw NotANumberDistance();
            }
        }
    }

    void merge(Node a, Node b, Node made) {
        const double sizeA = static_cast<double>(sizes_[static_cast<std::size_t>(a)]);
        const double sizeB = static_cast<double>(sizes_[static_cast<std::size_t>(b)]);
        double* centroid = centroids_.data() + static_cast<std::size_t>(made - count_) * dimension_;
        const double* x = row(a);
        const double* y = row(b);
        for (std::size_t d = 0; d < dimension_; ++d) {
            centroid[d] = (sizeA * x[d] + sizeB * y[d]) / (sizeA + sizeB);
        }
        sizes_[static_cast<std::size_t>(made)] =
            sizes_[static_cast<std::size_t>(a)] + sizes_[static_cast<std::size_t>(b)];
    }

    std::int64_t size(Node node) const { return sizes_[static_cast<std::size_t>(node)]; }

  private:
    const double* features_;
    Node count_;
    std::size_t dimension_;
    std::vector<double> centroids_;
    std::vector<std::int64_t> sizes_;
};

// A min-heap of nodes over an outside key array; equal keys never move an element.
class BinaryMinHeap {
  public:
    BinaryMinHeap(std::vector<double>& keys, Node capacity)
        : keys_(keys), nodes_(static_cast<std::size_t>(capacity)), positions_(keys.size(), 0) {}

    // Holds nodes first … first + count − 1, heapified.
    void fill(Node first, Node count) {
        size_ = count;
        for (Node p = 0; p < count; ++p) {
            nodes_[static_cast<std::size_t>(p)] = first + p;
            positions_[static_cast<std::size_t>(first + p)] = p;
        }
        for (Node p = size_ / 2 - 1; p >= 0; --p) {
            siftDown(p);
        }
    }

    Node top() const { return nodes_[0]; }

    void updateKeyDown(Node node, double key) {
        keys_[static_cast<std::size_t>(node)] = key;
        siftDown(positions_[static_cast<std::size_t>(node)]);
    }

    void remove(Node node) {
        const Node p = positions_[static_cast<std::size_t>(node)];
        --size_;
        if (p == size_) {
            return;
        }
        const Node moved = nodes_[static_cast<std::size_t>(size_)];
        place(moved, p);
        if (key(moved) <= key(node)) {
            siftUp(p);
        } else {
            siftDown(p);
        }
    }

    void replace(Node old, Node fresh, double freshKey) {
        const Node p = positions_[static_cast<std::size_t>(old)];
        place(fresh, p);
        keys_[static_cast<std::size_t>(fresh)] = freshKey;
        if (freshKey <= key(old)) {
            siftUp(p);
        } else {
            siftDown(p);
        }
    }

  private:
    double key(Node node) const { return keys_[static_cast<std::size_t>(node)]; }
    double keyAt(Node p) const { return key(nodes_[static_cast<std::size_t>(p)]); }

    void place(Node node, Node p) {
        nodes_[static_cast<std::size_t>(p)] = node;
        positions_[static_cast<std::size_t>(node)] = p;
    }

    void swap(Node p, Node q) {
        const Node atP = nodes_[static_cast<std::size_t>(p)];
        place(nodes_[static_cast<std::size_t>(q)], p);
        place(atP, q);
    }

    void siftDown(Node p) {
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

    void siftUp(Node p) {
        while (p > 0 && keyAt(p) < keyAt((p - 1) / 2)) {
            swap(p, (p - 1) / 2);
            p = (p - 1) / 2;
        }
    }

    std::vector<double>& keys_;
    std::vector<Node> nodes_;
    std::vector<Node> positions_;
    Node size_ = 0;
};

// The active nodes in ascending id order; a removed node's successor is 0.
class DoublyLinkedList {
  public:
    explicit DoublyLinkedList(Node nodes)
        : successors_(static_cast<std::size_t>(nodes) + 1),
          predecessors_(static_cast<std::size_t>(nodes) + 1) {
        for (Node i = 0; i <= nodes; ++i) {
            successors_[static_cast<std::size_t>(i)] = i + 1;
            predecessors_[static_cast<std::size_t>(i)] = i - 1;
        }
    }

    Node first() const { return first_; }
    Node next(Node node) const { return successors_[static_cast<std::size_t>(node)]; }
    bool isActive(Node node) const { return successors_[static_cast<std::size_t>(node)] != 0; }

    void remove(Node node) {
        const auto i = static_cast<std::size_t>(node);
        const Node successor = successors_[i];
        if (node == first_) {
            first_ = successor;
        } else {
            successors_[static_cast<std::size_t>(predecessors_[i])] = successor;
        }
        predecessors_[static_cast<std::size_t>(successor)] = predecessors_[i];
        successors_[i] = 0;
    }

  private:
    std::vector<Node> successors_;
    std::vector<Node> predecessors_;
    Node first_ = 0;
};

struct Merge {
    Node a;
    Node b;
    double squaredDistance;
};

void centroidLinkage(const double* features, Node n, std::size_t dimension, double* output) {
    CentroidDissimilarity distances(features, n, dimension);
    const auto nodes = 2 * n - 1;
    std::vector<Node> neighbor(static_cast<std::size_t>(nodes), 0);
    std::vector<double> minimum(static_cast<std::size_t>(nodes), 0.0);
    DoublyLinkedList active(nodes);
    std::vector<Merge> merges;
    merges.reserve(static_cast<std::size_t>(n - 1));

    // The nearest active node below `node`: the first of the smallest distances. Candidates
    // are measured a few at a time and compared in list order.
    const auto nearestPredecessor = [&](Node node) {
        constexpr int lanes = CentroidDissimilarity::lanes;
        Node best = -1;
        double bestDistance = 0;
        Node candidates[lanes];
        double sums[lanes];
        Node other = active.first();
        while (other < node) {
            int count = 0;
            for (; count < lanes && other < node; ++count, other = active.next(other)) {
                candidates[count] = other;
            }
            distances.squaredDistances(node, candidates, count, sums);
            for (int l = 0; l < count; ++l) {
                if (best < 0 || sums[l] < bestDistance) {
                    best = candidates[l];
                    bestDistance = sums[l];
                }
            }
        }
        neighbor[static_cast<std::size_t>(node)] = best;
        minimum[static_cast<std::size_t>(node)] = bestDistance;
    };

    for (Node i = 1; i < n; ++i) {
        nearestPredecessor(i);
    }
    BinaryMinHeap heap(minimum, n - 1);
    heap.fill(1, n - 1);

    for (Node k = n; k <= 2 * n - 2; ++k) {
        Node a = heap.top();
        Node b = neighbor[static_cast<std::size_t>(a)];
        while (!active.isActive(b)) {
            nearestPredecessor(a);
            heap.updateKeyDown(a, minimum[static_cast<std::size_t>(a)]);
            a = heap.top();
            b = neighbor[static_cast<std::size_t>(a)];
        }
        active.remove(a);
        active.remove(b);
        merges.push_back({a, b, minimum[static_cast<std::size_t>(a)]});
        if (k == 2 * n - 2) {
            break;
        }
        distances.merge(a, b, k);
        nearestPredecessor(k);
        heap.remove(b < active.first() ? active.first() : b);
        heap.replace(a, k, minimum[static_cast<std::size_t>(k)]);
    }

    for (std::size_t row = 0; row < merges.size(); ++row) {
        const auto& merge = merges[row];
        double* out = output + 4 * row;
        out[0] = static_cast<double>(std::min(merge.a, merge.b));
        out[1] = static_cast<double>(std::max(merge.a, merge.b));
        out[2] = std::sqrt(merge.squaredDistance);
        out[3] = static_cast<double>(distances.size(merge.a) + distances.size(merge.b));
    }
}

}  // namespace

extern "C" int32_t fastcluster_compute_centroid_linkage(const double* features, uint64_t count,
                                                        uint64_t dimension, double* output,
                                                        uint64_t outputCapacity) {
    if (features == nullptr || output == nullptr) {
        return 1;
    }
    if (count == 0) {
        return 0;
    }
    if (dimension == 0) {
        return 1;
    }
    constexpr uint64_t limit = uint64_t{1} << 31;
    if (count >= limit || dimension >= limit) {
        return 2;
    }
    if (outputCapacity < 4 * (count - 1)) {
        return 3;
    }
    if (count == 1) {
        return 0;
    }
    try {
        centroidLinkage(features, static_cast<Node>(count), static_cast<std::size_t>(dimension),
                        output);
        return 0;
    } catch (const std::bad_alloc&) {
        return 4;
    } catch (const NotANumberDistance&) {
        return 5;
    } catch (const std::exception&) {
        return 5;
    } catch (...) {
        return 255;
    }
}
