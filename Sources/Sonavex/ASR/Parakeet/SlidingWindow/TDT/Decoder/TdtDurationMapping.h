#pragma once

#include <span>

namespace sonavex {

// Turns the joint model's duration class into frames.
struct TdtDurationMapping {
    TdtDurationMapping() = delete;

    // The bin at `index`; ASRError processingFailed ("Duration bin index out of range: " and
    // the index) for an index outside the bins.
    static int mapDurationBin(int index, std::span<const int> durationBins);
};

}  // namespace sonavex
