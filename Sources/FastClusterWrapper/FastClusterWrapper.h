#pragma once

// Centroid-linkage agglomerative clustering behind one plain C entry, so that the engine hands
// it raw buffers and sizes and gets a status back; no exception ever crosses it.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Merges `count` points of `dimension` values (row-major in `features`) two at a time, the
// pair whose centroids lie closest first, and writes count − 1 rows of four doubles to
// `output` in merge order: the smaller and the larger node id (points are 0 … count − 1, the
// node made by row i is count + i), the Euclidean distance of the two centroids, and the
// number of points in the new node. Returns 0 on success (also for 0 or 1 point, writing
// nothing); 1 for a null buffer or a dimension of 0 with points; 2 for a count or dimension of
// 2^31 or more; 3 when `outputCapacity` (in doubles) is below 4 × (count − 1); 4 when working
// memory cannot be had; 5 for a distance that is not a number or another standard exception;
// 255 for anything else. Every working buffer is released on every path.
int32_t fastcluster_compute_centroid_linkage(const double* features, uint64_t count,
                                             uint64_t dimension, double* output,
                                             uint64_t outputCapacity);

#ifdef __cplusplus
}
#endif
