/*
 * Translates a duration class into a frame count by table lookup, checking the bounds first so
 * that a bad class, such as 5 with five bins, ends in an error instead of a read past the bins.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/TdtDurationMapping.h"

#include <string>

#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

int TdtDurationMapping::mapDurationBin(int index, std::span<const int> durationBins) {
    if (index < 0 || static_cast<std::size_t>(index) >= durationBins.size()) {
        throw ASRError::processingFailed("Duration bin index out of range: " +
                                         std::to_string(index));
    }
    return durationBins[static_cast<std::size_t>(index)];
}

}  // namespace sonavex
