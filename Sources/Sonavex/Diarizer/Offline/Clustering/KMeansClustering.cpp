/*
 * Groups vectors by alternating nearest-centroid assignment and mean update on unit-length copies.
 * One generator serves a whole run, first for the shuffle that picks the starting centroids and
 * then for refilling empty clusters, so the number and order of draws are part of the result.
 * Inputs with nothing to divide, or with at least as many clusters as vectors, are answered before
 * the generator is created and do not depend on the seed.
 */
#include "Sonavex/Diarizer/Offline/Clustering/KMeansClustering.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "Platform/Log/Signpost.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex::KMeansClustering {

namespace {

using Embeddings = std::vector<std::vector<double>>;

const AppLogger& logger() {
    static const AppLogger shared("KMeansClustering");
    return shared;
}

const platform::log::Signposter& signposter() {
    static const platform::log::Signposter shared(
        "com.sonavex.diarization", std::string(platform::log::pointsOfInterestCategory));
    return shared;
}

// The squared Euclidean distance; the largest finite double for vectors of two lengths.
double squaredDistance(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        return std::numeric_limits<double>::max();
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double difference = a[i] - b[i];
        sum += difference * difference;
    }
    return sum;
}

Embeddings initializeCentroids(const Embeddings& normalized, std::size_t k, SeededRNG& rng) {
    const auto n = normalized.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The shuffle covers all n positions although only the first k are read: stopping at k would
    // draw fewer numbers and so change what updateCentroids later gets from the same generator.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const auto r = static_cast<std::size_t>(rng.next(n - i));
        std::swap(order[i], order[i + r]);
    }
    Embeddings centroids;
    centroids.reserve(k);
    for (std::size_t c = 0; c < k; ++c) {
        centroids.push_back(normalized[order[c]]);
    }
    return centroids;
}

std::vector<int> assignToCentroids(const Embeddings& normalized, const Embeddings& centroids) {
    std::vector<int> labels(normalized.size(), 0);
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t c = 0; c < centroids.size(); ++c) {
            const double distance = squaredDistance(normalized[i], centroids[c]);
            // Strictly smaller, so a tie stays with the lowest index. Starting from infinity lets
            // even the largest finite distance win, while a row with only NaN distances keeps
            // label 0.
            if (distance < best) {
                best = distance;
                labels[i] = static_cast<int>(c);
            }
        }
    }
    return labels;
}

Embeddings updateCentroids(const Embeddings& normalized, const std::vector<int>& labels,
                           std::size_t k, std::size_t dimension, SeededRNG& rng) {
    Embeddings sums(k, std::vector<double>(dimension, 0.0));
    std::vector<std::size_t> members(k, 0);
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        const auto c = static_cast<std::size_t>(labels[i]);
        ++members[c];
        for (std::size_t d = 0; d < dimension && d < normalized[i].size(); ++d) {
            sums[c][d] += normalized[i][d];
        }
    }
    for (std::size_t c = 0; c < k; ++c) {
        // Refilled rather than divided by zero. Clusters are visited in ascending order, so of two
        // empty ones the lower index takes the earlier draw.
        if (members[c] == 0) {
            sums[c] = normalized[static_cast<std::size_t>(rng.next(normalized.size()))];
            continue;
        }
        for (auto& value : sums[c]) {
            value /= static_cast<double>(members[c]);
        }
    }
    return sums;
}

// The 128-bit product a × b as its high and low 64 bits.
std::pair<std::uint64_t, std::uint64_t> fullProduct(std::uint64_t a, std::uint64_t b) {
    // Halves of 32 bits keep each partial product within 64 bits. For a = b = 2^32 only p3 is
    // non-zero, at 1, which gives high 1 and low 0.
    constexpr std::uint64_t lowHalf = 0xffffffffULL;
    const std::uint64_t p0 = (a & lowHalf) * (b & lowHalf);
    const std::uint64_t p1 = (a & lowHalf) * (b >> 32);
    const std::uint64_t p2 = (a >> 32) * (b & lowHalf);
    const std::uint64_t p3 = (a >> 32) * (b >> 32);
    // Three terms below 2^32 cannot overflow here; whatever exceeds 32 bits is the carry into the
    // high word.
    const std::uint64_t middle = (p0 >> 32) + (p1 & lowHalf) + (p2 & lowHalf);
    return {p3 + (p1 >> 32) + (p2 >> 32) + (middle >> 32), (middle << 32) | (p0 & lowHalf)};
}

}  // namespace

std::uint64_t SeededRNG::next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_;
}

std::uint64_t SeededRNG::next(std::uint64_t n) {
    // (2^64 − n) mod n, computed in 64 bits.
    const std::uint64_t threshold = (0 - n) % n;
    while (true) {
        const auto [high, low] = fullProduct(next(), n);
        // For n = 3 the threshold is 1, so only a low half of 0 is drawn again; for a power of two
        // it is 0 and the first draw stands.
        if (low >= threshold) {
            return high;
        }
    }
}

Embeddings normalizeEmbeddings(const Embeddings& embeddings) {
    Embeddings normalized = embeddings;
    for (auto& embedding : normalized) {
        double squares = 0;
        for (const double value : embedding) {
            squares += value * value;
        }
        const double norm = std::sqrt(squares);
        // [3, 4] has norm 5 and becomes [0.6, 0.8]; the bound keeps a zero vector from being
        // divided by zero.
        if (norm > 1e-10) {
            for (auto& value : embedding) {
                value /= norm;
            }
        }
    }
    return normalized;
}

Result clusterWithCentroids(const Embeddings& embeddings, int numClusters, int maxIterations,
                            std::optional<std::uint64_t> seed) {
    const platform::log::SignpostInterval interval(signposter(), "KMeans Clustering");
    const auto n = embeddings.size();
    if (n == 0) {
        return {};
    }
    const auto dimension = embeddings.front().size();
    // Compared as signed 64-bit values, so a negative numClusters stays negative and is caught
    // below instead of becoming a huge count.
    const auto k = std::min<std::int64_t>(static_cast<std::int64_t>(n), numClusters);
    if (dimension == 0 || k <= 0) {
        return {std::vector<int>(n, 0), {}};
    }
    // numClusters is positive by now, so the cast keeps its value. The centroids returned here are
    // the raw embeddings, not normalised ones.
    if (static_cast<std::size_t>(numClusters) >= n) {
        std::vector<int> labels(n);
        std::iota(labels.begin(), labels.end(), 0);
        return {std::move(labels), embeddings};
    }
    SeededRNG rng(seed.value_or(0));
    const auto normalized = normalizeEmbeddings(embeddings);
    auto centroids = initializeCentroids(normalized, static_cast<std::size_t>(k), rng);
    // These zeros also stand for the labels before the first pass: if all embeddings are
    // identical, each falls to centroid 0 and the loop ends at once with the starting centroids.
    std::vector<int> previous(n, 0);
    if (maxIterations == 0) {
        return {std::move(previous), std::move(centroids)};
    }
    for (int iteration = 0;; ++iteration) {
        auto labels = assignToCentroids(normalized, centroids);
        // From the second pass on, the centroids were computed from `previous`, so on equal labels
        // they already are the means of the clusters that have members.
        if (labels == previous) {
            return {std::move(labels), std::move(centroids)};
        }
        centroids =
            updateCentroids(normalized, labels, static_cast<std::size_t>(k), dimension, rng);
        if (iteration >= 81) {
            logger().warning("K-Means slow convergence at iteration " +
                             std::to_string(iteration + 1));
        }
        if (iteration + 1 == maxIterations) {
            return {std::move(labels), std::move(centroids)};
        }
        previous = std::move(labels);
    }
}

}  // namespace sonavex::KMeansClustering
