/*
 * Turns clustering output into speaker labels for embeddings and analysis windows. Finite
 * embeddings are picked for training and averaged into centroids; embeddings are then scored
 * against the centroids by cosine, and the best column becomes the cluster. Those indices fill the
 * window by local speaker table and, turned into ids, the records handed to callers. Lists are
 * matched by position, so embeddings, labels and assignments must stay in the same order. A
 * cluster index is a position in the centroid list, not an initial label or a VBx column.
 */
#include "Sonavex/Diarizer/Offline/Core/OfflineClusteringSteps.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sonavex::OfflineClusteringSteps {

namespace {

// Only the length of `a` bounds the loop, so `b` must be at least as long; centroidScores compares
// the lengths before it calls.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += a[i] * b[i];
    }
    return sum;
}

// Scaled to unit length; as it is when empty or when its squared norm is not positive.
std::vector<double> unitLength(std::vector<double> vector) {
    const double squaredNorm = dot(vector, vector);
    // Negated so that a NaN norm also returns here: a comparison with NaN is false, and
    // `squaredNorm <= 0` would let it through to the division.
    if (!(squaredNorm > 0)) {
        return vector;
    }
    const double norm = std::sqrt(squaredNorm);
    for (auto& value : vector) {
        value /= norm;
    }
    return vector;
}

// An empty vector counts as finite, because all_of is true for an empty range.
bool allFinite(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// The mean of the rows at `members`; empty without members.
std::vector<double> meanOf(const Vectors& rows, const std::vector<std::size_t>& members) {
    if (members.empty()) {
        return {};
    }
    // The first member sets the length. A shorter row adds nothing at the places it lacks yet
    // still counts in the divisor, and the surplus of a longer row is ignored.
    std::vector<double> mean(rows[members.front()].size(), 0.0);
    for (const auto member : members) {
        const auto& row = rows[member];
        for (std::size_t d = 0; d < mean.size() && d < row.size(); ++d) {
            mean[d] += row[d];
        }
    }
    for (auto& value : mean) {
        value /= static_cast<double>(members.size());
    }
    return mean;
}

// The responsibility-weighted means over the clusters whose prior is above the epsilon;
// none when no cluster is.
Vectors weightedCentroids(const Vectors& embeddings, const VBxOutput& output) {
    // front() needs at least one embedding; computeCentroids returns before this call when there
    // are none.
    const std::size_t dimension = embeddings.front().size();
    const std::size_t rows = std::min(embeddings.size(), output.gamma.size());
    Vectors centroids;
    for (std::size_t k = 0; k < output.pi.size(); ++k) {
        // Skipped clusters leave no gap: if columns 0 and 2 are active and column 1 is not, column
        // 2 becomes centroid 1. A NaN prior is skipped too.
        if (!(output.pi[k] > VBxOutput::activeClusterEpsilon)) {
            continue;
        }
        std::vector<double> centroid(dimension, 0.0);
        double weightSum = 0;
        for (std::size_t j = 0; j < rows; ++j) {
            // A gamma row too short to have column k counts as weight 0, which the next test skips
            // along with negative and NaN weights.
            const double weight = k < output.gamma[j].size() ? output.gamma[j][k] : 0.0;
            if (!(weight > 0)) {
                continue;
            }
            weightSum += weight;
            for (std::size_t d = 0; d < dimension && d < embeddings[j].size(); ++d) {
                centroid[d] += weight * embeddings[j][d];
            }
        }
        // Without weight the centroid stays a zero vector.
        if (weightSum > 0) {
            // Dividing by the summed weight makes this a mean: weights 0.5 and 1.5 on the values 2
            // and 4 give (1 + 6) / 2 = 3.5.
            for (auto& value : centroid) {
                value /= weightSum;
            }
        }
        centroids.push_back(std::move(centroid));
    }
    return centroids;
}

}  // namespace

std::vector<std::size_t> selectTrainingEmbeddings(const std::vector<TimedEmbedding>& embeddings) {
    std::vector<std::size_t> finite;
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        if (allFinite(embeddings[i].embedding256)) {
            finite.push_back(i);
        }
    }
    if (!finite.empty()) {
        return finite;
    }
    // An empty input also gets here and gives an empty list; otherwise all the embeddings held a
    // value that is not finite.
    std::vector<std::size_t> every(embeddings.size());
    for (std::size_t i = 0; i < every.size(); ++i) {
        every[i] = i;
    }
    return every;
}

Vectors computeCentroids(const Vectors& trainingEmbeddings, const VBxOutput& output,
                         const std::vector<int>& initialClusters) {
    if (trainingEmbeddings.empty()) {
        return {};
    }
    // Tested first, so an adjusted result is returned as it stands, without the prior filter that
    // could change the number of centroids.
    if (output.wasAdjusted && !output.centroids.empty()) {
        return output.centroids;
    }
    if (!output.gamma.empty() && !output.pi.empty()) {
        auto centroids = weightedCentroids(trainingEmbeddings, output);
        // Empty when no prior exceeds the epsilon; control then falls through to the initial
        // labels, so that the run still gets centroids from them.
        if (!centroids.empty()) {
            return centroids;
        }
    }
    return computeCentroidsFromClusters(trainingEmbeddings, initialClusters);
}

Vectors computeCentroidsFromClusters(const Vectors& embeddings, const std::vector<int>& clusters) {
    if (embeddings.empty() || embeddings.size() != clusters.size()) {
        return {};
    }
    // The ordered map makes a centroid's index the rank of its label, not the label itself: labels
    // 5, 2, 5 give centroid 0 for label 2 and centroid 1 for label 5.
    std::map<int, std::vector<std::size_t>> membersByLabel;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        membersByLabel[clusters[i]].push_back(i);
    }
    Vectors centroids;
    centroids.reserve(membersByLabel.size());
    for (const auto& [label, members] : membersByLabel) {
        centroids.push_back(meanOf(embeddings, members));
    }
    return centroids;
}

Vectors computeFallbackCentroids(const Vectors& embeddings) {
    if (embeddings.empty()) {
        return {};
    }
    std::vector<std::size_t> everyRow(embeddings.size());
    for (std::size_t i = 0; i < everyRow.size(); ++i) {
        everyRow[i] = i;
    }
    return {meanOf(embeddings, everyRow)};
}

Vectors centroidScores(const Vectors& embeddings, const Vectors& centroids) {
    // Centroids are scaled once here instead of once per embedding; between unit vectors the dot
    // product is the cosine.
    Vectors unitCentroids;
    unitCentroids.reserve(centroids.size());
    for (const auto& centroid : centroids) {
        unitCentroids.push_back(unitLength(centroid));
    }
    Vectors scores;
    scores.reserve(embeddings.size());
    for (const auto& embedding : embeddings) {
        const auto unit = unitLength(embedding);
        std::vector<double> row(unitCentroids.size(), 0.0);
        for (std::size_t c = 0; c < unitCentroids.size(); ++c) {
            // The length test keeps dot from reading past the shorter vector. A skipped pair keeps
            // its 0, which still outranks a negative cosine when assignEmbeddings picks the
            // largest.
            if (!unit.empty() && unit.size() == unitCentroids[c].size()) {
                row[c] = dot(unit, unitCentroids[c]);
            }
        }
        scores.push_back(std::move(row));
    }
    return scores;
}

std::vector<int> assignEmbeddings(const Vectors& embeddings, const Vectors& centroids) {
    // Scoring against no centroids would give empty rows and the same zeros; returning here only
    // saves that work.
    if (centroids.empty()) {
        return std::vector<int>(embeddings.size(), 0);
    }
    std::vector<int> assignments;
    assignments.reserve(embeddings.size());
    for (const auto& row : centroidScores(embeddings, centroids)) {
        int best = 0;
        for (std::size_t c = 1; c < row.size(); ++c) {
            // Strictly greater, so a tie keeps the lowest index: scores 0.2, 0.9, 0.9 give cluster
            // 1.
            if (row[c] > row[static_cast<std::size_t>(best)]) {
                best = static_cast<int>(c);
            }
        }
        assignments.push_back(best);
    }
    return assignments;
}

std::vector<std::vector<int>> buildChunkAssignments(const SegmentationOutput& segmentation,
                                                    const std::vector<TimedEmbedding>& embeddings,
                                                    const std::vector<int>& assignments,
                                                    int clusterCount) {
    // A negative count becomes 0 before the casts below, which would otherwise turn it into a huge
    // table size.
    const auto chunks = std::max<std::int64_t>(segmentation.numChunks, 0);
    const auto speakers = std::max<std::int64_t>(segmentation.numSpeakers, 0);
    std::vector<std::vector<int>> table(
        static_cast<std::size_t>(chunks),
        std::vector<int>(static_cast<std::size_t>(speakers), noCluster));
    const std::size_t count = std::min(embeddings.size(), assignments.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& embedding = embeddings[i];
        const int cluster = assignments[i];
        // These tests must precede the casts to an index, where a negative value would wrap to a
        // huge one. A refused embedding leaves its place as it was, at noCluster unless an earlier
        // one filled it.
        if (embedding.chunkIndex < 0 || embedding.chunkIndex >= chunks ||
            embedding.speakerIndex < 0 || embedding.speakerIndex >= speakers || cluster < 0 ||
            cluster >= clusterCount) {
            continue;
        }
        table[static_cast<std::size_t>(embedding.chunkIndex)]
             [static_cast<std::size_t>(embedding.speakerIndex)] = cluster;
    }
    return table;
}

std::string speakerId(int cluster) {
    // Ids count from 1 while clusters count from 0, so cluster 2 is "S3". Any negative cluster,
    // noCluster included, gives the empty id.
    return cluster < 0 ? std::string() : "S" + std::to_string(cluster + 1);
}

std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(
    const std::vector<TimedEmbedding>& embeddings, const std::vector<int>& assignments,
    const AppLogger& logger) {
    // With different counts, pairing by index could not be relied on and might read past the end
    // of `assignments`, so nothing is returned at all.
    if (embeddings.size() != assignments.size()) {
        logger.warning("buildPublicChunkEmbeddings: timedEmbeddings.count (" +
                       std::to_string(embeddings.size()) + ") != assignments.count (" +
                       std::to_string(assignments.size()) + "); chunkEmbeddings will be empty");
        return {};
    }
    std::vector<ChunkEmbedding> chunkEmbeddings;
    chunkEmbeddings.reserve(embeddings.size());
    for (std::size_t i = 0; i < embeddings.size(); ++i) {
        const auto& embedding = embeddings[i];
        // The values are passed by position, so their order has to follow ChunkEmbedding.
        chunkEmbeddings.push_back({speakerId(assignments[i]), embedding.chunkIndex,
                                   embedding.speakerIndex, embedding.startTime, embedding.endTime,
                                   embedding.embedding256, embedding.rho128});
    }
    return chunkEmbeddings;
}

}  // namespace sonavex::OfflineClusteringSteps
