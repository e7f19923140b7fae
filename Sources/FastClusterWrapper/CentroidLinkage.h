#pragma once

#include <cstddef>
#include <exception>

#include "FastClusterWrapper/ActiveNodeRows.h"

namespace fastcluster {

// A distance that is not a number: the clustering cannot order it.
struct NotANumberDistance : std::exception {};

// The generic agglomerative algorithm with centroid linkage over n ≥ 2 points of `dimension`
// values (row-major): every point's nearest predecessor by squared distance (the lowest id
// among equals) in a min-heap; the top merges with its nearest predecessor when that is still
// active, otherwise the top's nearest predecessor is found again; a merged node's centroid is
// its parts' size-weighted mean and it takes the place of one part in the heap. Writes the
// n − 1 rows the entry describes to `output`. Throws NotANumberDistance for a distance that
// is not a number, std::bad_alloc when memory runs out.
void centroidLinkage(const double* features, Node n, std::size_t dimension, double* output);

}  // namespace fastcluster
