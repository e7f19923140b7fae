/*
 * Checks the caller's raw arguments, runs the clustering and turns its outcome into a status
 * number. The output is not touched until all checks have passed.
 */
#include "FastClusterWrapper/FastClusterWrapper.h"

#include <cstddef>
#include <exception>
#include <new>

#include "FastClusterWrapper/CentroidLinkage.h"

extern "C" int32_t fastcluster_compute_centroid_linkage(const double* features, uint64_t count,
                                                        uint64_t dimension, double* output,
                                                        uint64_t outputCapacity) {
    if (features == nullptr || output == nullptr) {
        return 1;
    }
    if (count == 0) {
        return 0;
    }
    if (dimension == 0) {
        return 1;
    }
    constexpr uint64_t limit = uint64_t{1} << 31;
    if (count >= limit || dimension >= limit) {
        return 2;
    }
    // The count is between 1 and 2^31 − 1 here, so the product cannot wrap; 5 points need 16
    // doubles.
    if (outputCapacity < 4 * (count - 1)) {
        return 3;
    }
    if (count == 1) {
        return 0;
    }
    // The specific exception types are caught before std::exception, their common base, which
    // would otherwise take them.
    try {
        fastcluster::centroidLinkage(features, static_cast<fastcluster::Node>(count),
                                     static_cast<std::size_t>(dimension), output);
        return 0;
    } catch (const std::bad_alloc&) {
        return 4;
    } catch (const fastcluster::NotANumberDistance&) {
        return 5;
    } catch (const std::exception&) {
        return 5;
    } catch (...) {
        return 255;
    }
}
