#include "FastClusterWrapper/SquaredDistanceKernels.h"

#include <cmath>

namespace fastcluster {

// Cloned for processors with wide vectors and fused multiply-add, where std::fma is one
// instruction for a whole vector instead of a library call per value. The loops over blocks
// and queries are unrolled so that every sum stays in a register.

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void stripeSquaredDistances(
    const double* query, const double* blocks, std::size_t dimension, double* sums) {
    double partial[stripeLanes] = {};
    for (std::size_t d = 0; d < dimension; ++d) {
        const double x = query[d];
#pragma GCC unroll 16
        for (std::size_t b = 0; b < stripeBlocks; ++b) {
            const double* y = blocks + (b * dimension + d) * blockLanes;
            for (std::size_t l = 0; l < blockLanes; ++l) {
                const double difference = x - y[l];
                partial[b * blockLanes + l] =
                    std::fma(difference, difference, partial[b * blockLanes + l]);
            }
        }
    }
    for (std::size_t i = 0; i < stripeLanes; ++i) {
        sums[i] = partial[i];
    }
}

[[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]] void groupSquaredDistances(
    const double* const* queries, const double* blocks, std::size_t dimension, double* sums) {
    double partial[groupQueries][groupLanes] = {};
    for (std::size_t d = 0; d < dimension; ++d) {
#pragma GCC unroll 16
        for (std::size_t q = 0; q < groupQueries; ++q) {
            const double x = queries[q][d];
#pragma GCC unroll 16
            for (std::size_t b = 0; b < groupBlocks; ++b) {
                const double* y = blocks + (b * dimension + d) * blockLanes;
                for (std::size_t l = 0; l < blockLanes; ++l) {
                    const double difference = x - y[l];
                    partial[q][b * blockLanes + l] =
                        std::fma(difference, difference, partial[q][b * blockLanes + l]);
                }
            }
        }
    }
    for (std::size_t q = 0; q < groupQueries; ++q) {
        for (std::size_t i = 0; i < groupLanes; ++i) {
            sums[q * groupLanes + i] = partial[q][i];
        }
    }
}

}  // namespace fastcluster
