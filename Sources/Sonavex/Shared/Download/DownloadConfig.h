#pragma once

#include <cstdint>

namespace sonavex {

// Settings of a model download. A default-constructed value holds the defaults.
struct DownloadConfig {
    // Time-out of each model hub request, in seconds.
    double timeout = 1800.0;
    // Fewer bytes than this arriving within one stall window counts as a stall.
    std::int64_t minStallBytes = 1'048'576;
    // Length of one stall window, in seconds.
    double stallWindow = 120.0;
    // Most files fetched at the same time when a download runs files in parallel.
    int maxConcurrentFiles = 4;

    bool operator==(const DownloadConfig&) const = default;
};

}  // namespace sonavex
