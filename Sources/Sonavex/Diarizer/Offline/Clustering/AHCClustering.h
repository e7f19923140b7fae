#pragma once

#include <vector>

#include "Platform/Log/Signpost.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Initial speaker labels for a recording's embeddings: the rows L2-normalised, merged by
// centroid linkage in the native clustering routine, the dendrogram cut at a distance
// threshold and the clusters numbered by first appearance. Runs on the caller's thread.
class AHCClustering {
  public:
    AHCClustering();

    // One label per embedding, 0, 1, … in order of first appearance. No embeddings give none;
    // empty rows all 0; one row [0]. A threshold that is not a number merges only at distance
    // 0, one outside [0, 2] is clamped, each with a warning. A failed routine gives every
    // embedding its own cluster and an error line. std::invalid_argument for rows of
    // different lengths.
    std::vector<int> cluster(const std::vector<std::vector<double>>& embeddingFeatures,
                             double threshold) const;

    // Labels from a merge list of (n − 1) rows of (node, node, height, size): from the root,
    // right subtree first, a node at or below the threshold labels its whole subtree.
    static std::vector<int> assignmentsFromDendrogram(const std::vector<double>& merges,
                                                      std::size_t count, double threshold);
    // Labels renumbered 0, 1, … in order of first appearance.
    static std::vector<int> remapClusterIds(const std::vector<int>& labels);

  private:
    double clampDistanceThreshold(double threshold) const;

    AppLogger logger_;
    platform::log::Signposter signposter_;
};

}  // namespace sonavex
