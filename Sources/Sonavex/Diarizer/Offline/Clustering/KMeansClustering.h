#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sonavex {

// Seeded K-means over L2-normalised embeddings, used to bring a clustering to an allowed
// number of speakers. Deterministic: the same embeddings and seed give the same result. Pure;
// safe from any thread.
namespace KMeansClustering {

// A 64-bit linear congruential generator: each draw sets state ← state × 6364136223846793005
// + 1442695040888963407 (mod 2^64) and returns it.
class SeededRNG {
  public:
    explicit SeededRNG(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();
    // A draw in [0, n), n ≥ 1: the high half of draw × n, drawn again while the low half falls
    // below (2^64 − n) mod n, so that every value is equally likely.
    std::uint64_t next(std::uint64_t n);

  private:
    std::uint64_t state_;
};

struct Result {
    // One label per embedding.
    std::vector<int> clusters;
    std::vector<std::vector<double>> centroids;
};

// Clusters into min(n, numClusters) groups. With numClusters ≥ n each embedding is its own
// cluster, the embeddings themselves its centroids. Otherwise the embeddings are normalised
// (norms ≤ 1e-10 left as they are), the first centroids picked by a Fisher–Yates shuffle from
// the front, and assignment and update alternate until the labels settle or maxIterations
// runs out (warning from the 82nd iteration on); an empty cluster takes a drawn embedding. No
// embeddings, empty ones or no clusters give zeros and no centroids. All embeddings have one
// length.
Result clusterWithCentroids(const std::vector<std::vector<double>>& embeddings, int numClusters,
                            int maxIterations, std::optional<std::uint64_t> seed);

// Each embedding scaled to unit length; one whose norm is at most 1e-10 is kept as it is.
std::vector<std::vector<double>> normalizeEmbeddings(
    const std::vector<std::vector<double>>& embeddings);

}  // namespace KMeansClustering

}  // namespace sonavex
