#pragma once

#include <cstddef>

namespace fastcluster {

// Rows laid out for measuring many nodes at once: `blockLanes` nodes share a block, which holds
// value d of its node l at d × blockLanes + l, so that one vector instruction takes the same
// dimension of every node of a block.
inline constexpr std::size_t blockLanes = 8;
// Blocks measured against one query in one pass: enough independent sums to keep the
// processor's multiply-add units busy while each sum waits for its previous step.
inline constexpr std::size_t stripeBlocks = 8;
inline constexpr std::size_t stripeLanes = blockLanes * stripeBlocks;
// Queries measured together against the same blocks, which are then read once for all of them.
inline constexpr std::size_t groupQueries = 4;
inline constexpr std::size_t groupBlocks = 2;
inline constexpr std::size_t groupLanes = blockLanes * groupBlocks;

// Every sum below is the squared Euclidean distance of a query row to one node's row,
// accumulated by fused multiply-add over the dimensions in order, (x − y)² added to the sum
// so far: the very sum a scalar loop makes. Vectors only run independent sums side by side,
// so the results do not depend on the processor the code runs on.

// sums[i] for the stripeLanes nodes of the stripeBlocks consecutive blocks at `blocks`.
void stripeSquaredDistances(const double* query, const double* blocks, std::size_t dimension,
                            double* sums);

// sums[q × groupLanes + i] for each of the groupQueries query rows and the groupLanes nodes of
// the groupBlocks consecutive blocks at `blocks`.
void groupSquaredDistances(const double* const* queries, const double* blocks,
                           std::size_t dimension, double* sums);

}  // namespace fastcluster
