/*
 * Copies a window of float samples, cut to what the recording holds, and serves the in-memory
 * source by handing its vector over as bytes.
 */
#include "Sonavex/Shared/AudioSampleSource.h"

#include <algorithm>
#include <cstring>

namespace sonavex {

std::int64_t AudioSampleSource::copyWindow(const std::byte* samples, std::int64_t sampleCount,
                                           float* destination, std::int64_t offset,
                                           std::int64_t count) {
    if (count <= 0 || sampleCount <= 0) {
        return 0;
    }
    const std::int64_t start = std::max<std::int64_t>(offset, 0);
    if (start >= sampleCount) {
        return 0;
    }
    // With 10 samples, offset 8 and count 5 this gives min(5, 2) = 2. Subtracting avoids the
    // overflow that offset + count could meet.
    const std::int64_t copied = std::min(count, sampleCount - start);
    std::memmove(destination, samples + start * sizeof(float),
                 static_cast<std::size_t>(copied) * sizeof(float));
    return copied;
}

void ArrayAudioSampleSource::copySamples(float* destination, std::int64_t offset,
                                         std::int64_t count) const {
    copyWindow(reinterpret_cast<const std::byte*>(samples.data()), sampleCount(), destination,
               offset, count);
}

}  // namespace sonavex
