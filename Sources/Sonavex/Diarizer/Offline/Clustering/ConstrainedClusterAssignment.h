#pragma once

#include <cstdint>
#include <vector>

namespace sonavex {

// Two local speakers of one window are different people, so within a window the embeddings
// are given clusters one-to-one, the assignment with the largest total score winning; windows
// are independent of one another. Pure; safe from any thread.
namespace ConstrainedClusterAssignment {

// The cluster of no embedding.
inline constexpr int unassigned = -2;

// `scores` holds one row per embedding, one column per cluster (a similarity, larger is
// closer); `chunkIndices` the window of each embedding. Gives each embedding its cluster, or
// `unassigned` when its window has more embeddings than there are clusters and it is one of
// the surplus. std::invalid_argument when the two lists differ in length or rows differ in
// length.
std::vector<int> assign(const std::vector<std::vector<double>>& scores,
                        const std::vector<std::int64_t>& chunkIndices);

}  // namespace ConstrainedClusterAssignment

}  // namespace sonavex
