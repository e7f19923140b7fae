/*
 * Groups embeddings by direction: rows are scaled to unit length, merged into a dendrogram by
 * centroid linkage, and the tree is cut at a clamped distance. The cut numbers clusters in the
 * order it walks the tree, so a last pass renumbers them by first appearance in the input. Inputs
 * with nothing to merge return before the native routine is called.
 */
#include "Sonavex/Diarizer/Offline/Clustering/AHCClustering.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>

#include "FastClusterWrapper/FastClusterWrapper.h"
#include "Platform/Text/NumberFormatting.h"

namespace sonavex {

AHCClustering::AHCClustering()
    : logger_("OfflineAHC"),
      signposter_("com.sonavex.diarization", std::string(platform::log::pointsOfInterestCategory)) {
}

std::vector<int> AHCClustering::cluster(const std::vector<std::vector<double>>& embeddingFeatures,
                                        double threshold) const {
    const auto count = embeddingFeatures.size();
    if (count == 0) {
        return {};
    }
    const auto dimension = embeddingFeatures.front().size();
    for (const auto& row : embeddingFeatures) {
        if (row.size() != dimension) {
            throw std::invalid_argument("AHC embeddings must all have " +
                                        std::to_string(dimension) + " values, one has " +
                                        std::to_string(row.size()));
        }
    }
    if (dimension == 0) {
        return std::vector<int>(count, 0);
    }
    if (count == 1) {
        return {0};
    }
    const platform::log::SignpostInterval interval(signposter_,
                                                   "Agglomerative Hierarchical Clustering");
    std::vector<double> normalized;
    normalized.reserve(count * dimension);
    for (const auto& row : embeddingFeatures) {
        double squares = 0;
        for (const double value : row) {
            squares += value * value;
        }
        // An all-zero row has no direction and stays zero instead of dividing by zero; it then
        // lies at distance 1 from every unit row.
        const double scale = squares == 0 ? 0.0 : 1.0 / std::sqrt(squares);
        for (const double value : row) {
            normalized.push_back(value * scale);
        }
    }
    // Joining count points takes count − 1 merges of four values each, so 3 points need 8 values.
    std::vector<double> merges(4 * (count - 1), 0.0);
    const auto status = fastcluster_compute_centroid_linkage(normalized.data(), count, dimension,
                                                             merges.data(), merges.size());
    if (status != 0) {
        logger_.error("fastcluster failed with status " + std::to_string(status));
        std::vector<int> singletons(count);
        std::iota(singletons.begin(), singletons.end(), 0);
        return singletons;
    }
    return remapClusterIds(
        assignmentsFromDendrogram(merges, count, clampDistanceThreshold(threshold)));
}

// Two unit vectors are at most 2 apart, hence the upper bound. NaN is handled first because
// std::clamp would pass it through, and every comparison with it in the cut would be false.
double AHCClustering::clampDistanceThreshold(double threshold) const {
    if (std::isnan(threshold)) {
        logger_.warning("Clustering threshold is NaN; disabling AHC merging");
        return 0;
    }
    if (threshold < 0 || threshold > 2) {
        logger_.warning("Clustering threshold " + platform::text::shortestDecimal(threshold) +
                        " outside [0, 2]; clamping");
    }
    return std::clamp(threshold, 0.0, 2.0);
}

std::vector<int> AHCClustering::assignmentsFromDendrogram(const std::vector<double>& merges,
                                                          std::size_t count, double threshold) {
    if (count < 1) {
        return {};
    }
    if (count == 1) {
        return {0};
    }
    // Points are nodes 0 to count − 1 and merge i is node count + i, so the last merge, node 2 ·
    // count − 2, is the root. With 3 points the merges are nodes 3 and 4.
    const auto nodes = 2 * count - 1;
    std::vector<std::size_t> left(nodes, 0);
    std::vector<std::size_t> right(nodes, 0);
    std::vector<double> height(nodes, 0.0);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        left[count + i] = static_cast<std::size_t>(merges[4 * i]);
        right[count + i] = static_cast<std::size_t>(merges[4 * i + 1]);
        height[count + i] = merges[4 * i + 2];
    }
    std::vector<std::optional<int>> labels(count);
    int next = 0;
    // Every point below `node` gets `label`.
    const auto labelSubtree = [&](std::size_t node, int label) {
        // An explicit stack, because a chain of merges can be nearly as deep as there are points,
        // too deep for recursion on a large input.
        std::vector<std::size_t> stack{node};
        while (!stack.empty()) {
            const auto current = stack.back();
            stack.pop_back();
            if (current < count) {
                labels[current] = label;
            } else {
                stack.push_back(left[current]);
                stack.push_back(right[current]);
            }
        }
    };
    // Example with 3 points, merges (0, 1, 0.2) and (2, 3, 0.9) and threshold 0.5: root 4 is too
    // high and is split, node 3 is popped first and labels points 0 and 1 with 0, then point 2
    // gets 1.
    std::vector<std::size_t> stack{nodes - 1};
    while (!stack.empty()) {
        const auto node = stack.back();
        stack.pop_back();
        if (node < count) {
            if (!labels[node]) {
                labels[node] = next++;
            }
        } else if (height[node] <= threshold) {
            // Centroid linkage can put a merge lower than one beneath it. The whole subtree still
            // gets one label here, even if a node inside it is above the threshold.
            labelSubtree(node, next++);
        } else {
            stack.push_back(left[node]);
            stack.push_back(right[node]);
        }
    }
    std::vector<int> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A point the walk did not reach gets a cluster of its own.
        result[i] = labels[i] ? *labels[i] : next++;
    }
    return result;
}

std::vector<int> AHCClustering::remapClusterIds(const std::vector<int>& labels) {
    std::map<int, int> renumbered;
    std::vector<int> result;
    result.reserve(labels.size());
    for (const int label : labels) {
        // The map's size is read before the insertion, so a new label gets the next free number
        // and a known one keeps its own: 5, 2, 5 becomes 0, 1, 0.
        const auto [entry, added] =
            renumbered.try_emplace(label, static_cast<int>(renumbered.size()));
        result.push_back(entry->second);
    }
    return result;
}

}  // namespace sonavex
