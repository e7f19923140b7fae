/*
 * Turns optional speaker settings into a consistent range and forces a clustering result into it.
 * resolve clamps the settings to the number of embeddings; applySpeakerCountConstraints then reads
 * only the two bounds, which are equal for an exact count. When the result lies outside them,
 * K-means labels the training embeddings afresh and takes nothing from the earlier labels.
 */
#include "Sonavex/Diarizer/Offline/Clustering/SpeakerCountConstraints.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Sonavex/Diarizer/Offline/Clustering/KMeansClustering.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

namespace {

constexpr int kMeansIterations = 100;
constexpr std::uint64_t kMeansSeeds = 10;

const AppLogger& constraintsLogger() {
    static const AppLogger shared("SpeakerCountConstraints");
    return shared;
}

// Re-clustering is logged under "VBxClustering", apart from the messages of resolve.
const AppLogger& constraintLogger() {
    static const AppLogger shared("VBxClustering");
    return shared;
}

// Σ of the squared distances of the normalised embeddings to their centroids.
double inertia(const std::vector<std::vector<double>>& normalized,
               const KMeansClustering::Result& run) {
    double total = 0;
    for (std::size_t i = 0; i < normalized.size() && i < run.clusters.size(); ++i) {
        const auto label = run.clusters[i];
        // A run without centroids, as for embeddings of no values, skips each row and scores 0.
        if (label < 0 || static_cast<std::size_t>(label) >= run.centroids.size()) {
            continue;
        }
        const auto& centroid = run.centroids[static_cast<std::size_t>(label)];
        if (centroid.size() != normalized[i].size()) {
            // One such row leaves the total finite; a second overflows it to infinity, and the run
            // can no longer be kept as the best.
            total += std::numeric_limits<double>::max();
            continue;
        }
        for (std::size_t d = 0; d < centroid.size(); ++d) {
            const double difference = normalized[i][d] - centroid[d];
            total += difference * difference;
        }
    }
    return total;
}

}  // namespace

SpeakerCountConstraints SpeakerCountConstraints::resolve(int numEmbeddings,
                                                         std::optional<int> numSpeakers,
                                                         std::optional<int> minSpeakers,
                                                         std::optional<int> maxSpeakers) {
    const int lower = numSpeakers.value_or(minSpeakers.value_or(1));
    const int upper = numSpeakers.value_or(maxSpeakers.value_or(numEmbeddings));
    // The outer max keeps the bounds at 1 or more even for 0 embeddings. With 5 embeddings, a
    // minimum of 8 and a maximum of 3, low is 5 and high 3; the warning reports that clamped 5,
    // and both end at 3.
    int low = std::max(1, std::min(lower, numEmbeddings));
    const int high = std::max(1, std::min(upper, numEmbeddings));
    if (low > high) {
        constraintsLogger().warning("minSpeakers (" + std::to_string(low) + ") > maxSpeakers (" +
                                    std::to_string(high) + "); clamping minSpeakers to " +
                                    std::to_string(high));
        low = high;
    }
    // A given numSpeakers sets both bounds, so they always meet and the clamped value replaces it:
    // 7 speakers for 4 embeddings become 4. When the bounds differ, numSpeakers is empty.
    SpeakerCountConstraints constraints{low == high ? std::optional<int>(low) : numSpeakers, low,
                                        high};
    constraintsLogger().debug(
        "Resolved constraints: numSpeakers=" +
        (constraints.numSpeakers ? std::to_string(*constraints.numSpeakers) : "nil") +
        ", min=" + std::to_string(low) + ", max=" + std::to_string(high));
    return constraints;
}

VBxOutput applySpeakerCountConstraints(const VBxOutput& output,
                                       const std::vector<std::vector<double>>& trainingEmbeddings,
                                       const std::optional<SpeakerCountConstraints>& constraints) {
    if (!constraints) {
        return output;
    }
    const int min = constraints->minSpeakers;
    const int max = constraints->maxSpeakers;
    const int assigned = output.assignedClusterCount();
    // With bounds 2 to 4, 3 assigned clusters and 6 active ones, the count is 6 and the target 4.
    const int count = assigned < min || assigned > max ? assigned : output.activeClusterCount();
    if (count >= min && count <= max) {
        return output;
    }
    const int target = count < min ? min : max;
    constraintLogger().info("Speaker count " + std::to_string(count) + " outside bounds [" +
                            std::to_string(min) + ", " + std::to_string(max) +
                            "]; re-clustering to " + std::to_string(target));

    KMeansClustering::Result best;
    if (static_cast<std::size_t>(target) < trainingEmbeddings.size()) {
        // clusterWithCentroids normalises internally but does not return those vectors; its
        // centroids are means in that space, so the distances must be measured there too.
        const auto normalized = KMeansClustering::normalizeEmbeddings(trainingEmbeddings);
        // A run is kept only when strictly better than every earlier one (a NaN never is);
        // without any, the first seed's run.
        double bestInertia = std::numeric_limits<double>::infinity();
        std::optional<KMeansClustering::Result> kept;
        std::optional<KMeansClustering::Result> firstRun;
        for (std::uint64_t seed = 0; seed < kMeansSeeds; ++seed) {
            auto run = KMeansClustering::clusterWithCentroids(trainingEmbeddings, target,
                                                              kMeansIterations, seed);
            const double score = inertia(normalized, run);
            if (score < bestInertia) {
                bestInertia = score;
                // Copied, because seed 0's run is still to be moved into firstRun below.
                kept = run;
            }
            if (seed == 0) {
                firstRun = std::move(run);
            }
        }
        // The loop always runs seed 0, so firstRun holds a value whenever kept does not.
        best = kept ? std::move(*kept) : std::move(*firstRun);
    } else {
        best =
            KMeansClustering::clusterWithCentroids(trainingEmbeddings, target, kMeansIterations, 0);
    }

    VBxOutput adjusted;
    // gamma, pi and elbos still describe the run before the adjustment; gamma's columns do not
    // correspond to the new labels or centroids.
    adjusted.gamma = output.gamma;
    adjusted.pi = output.pi;
    adjusted.elbos = output.elbos;
    adjusted.hardClusters = {std::move(best.clusters)};
    adjusted.centroids = std::move(best.centroids);
    adjusted.numClusters = target;
    adjusted.wasAdjusted = true;
    adjusted.originalClusterCount = count;
    return adjusted;
}

}  // namespace sonavex
