#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/DiarizerTypes.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The steps of the offline clustering stage between the clustering algorithms: which
// embeddings train them, one centroid per speaker, each embedding's cluster, the window by
// local speaker cluster table and the embeddings handed to callers. Pure; safe from any
// thread.
namespace OfflineClusteringSteps {

using Vectors = std::vector<std::vector<double>>;

// The cluster table's entry for a local speaker with no embedding or no cluster.
inline constexpr int noCluster = -2;

// The indices, in order, of the embeddings whose 256 values are all finite; every index when
// none is.
std::vector<std::size_t> selectTrainingEmbeddings(const std::vector<TimedEmbedding>& embeddings);

// One centroid per speaker of the clustering: the constrained clustering's own centroids when
// it adjusted the count; else the responsibility-weighted means of the training embeddings
// over the clusters whose prior lies above VBxOutput::activeClusterEpsilon (a zero vector for
// one without weight); else the mean of each initial label. None without training
// embeddings.
Vectors computeCentroids(const Vectors& trainingEmbeddings, const VBxOutput& output,
                         const std::vector<int>& initialClusters);

// The mean of the embeddings of each label, labels in increasing order; none when the lists
// are empty or differ in length.
Vectors computeCentroidsFromClusters(const Vectors& embeddings, const std::vector<int>& clusters);

// One centroid, the mean of all the embeddings; none for no embeddings.
Vectors computeFallbackCentroids(const Vectors& embeddings);

// Per embedding, its cosine similarity to every centroid. A vector that is empty or whose
// squared norm is not positive is used as it is; a pair of different lengths, or an empty
// embedding, scores 0.
Vectors centroidScores(const Vectors& embeddings, const Vectors& centroids);

// Per embedding, the first centroid of the strictly largest cosine (a row of NaN gives 0); 0
// for every embedding without centroids.
std::vector<int> assignEmbeddings(const Vectors& embeddings, const Vectors& centroids);

// numChunks rows of numSpeakers cluster indices: each embedding's assignment at its window
// and local speaker when both lie in the table and the assignment in [0, clusterCount);
// noCluster elsewhere. A later embedding for the same place wins.
std::vector<std::vector<int>> buildChunkAssignments(const SegmentationOutput& segmentation,
                                                    const std::vector<TimedEmbedding>& embeddings,
                                                    const std::vector<int>& assignments,
                                                    int clusterCount);

// "S1" for cluster 0, "S2" for cluster 1 …; the empty id, which names no speaker, for an
// embedding without a cluster.
std::string speakerId(int cluster);

// One ChunkEmbedding per embedding with its speaker id; none, with a warning, when the two
// counts differ.
std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(
    const std::vector<TimedEmbedding>& embeddings, const std::vector<int>& assignments,
    const AppLogger& logger);

}  // namespace OfflineClusteringSteps

}  // namespace sonavex
