/*
 * Keeps the mark and the stream position moving in step, so a drop leaves globalEnd() unchanged;
 * append() may move the storage, which invalidates spans taken from samples().
 */
#include "Sonavex/ASR/Parakeet/Unified/RetainedSamples.h"

#include <algorithm>

namespace sonavex {

void RetainedSamples::append(std::span<const float> samples) {
    // With 100 stored samples, compaction waits until 50 are dropped, so it never moves more
    // samples than it frees.
    if (offset_ > 0 && offset_ >= storage_.size() - offset_) {
        storage_.erase(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ = 0;
    }
    storage_.insert(storage_.end(), samples.begin(), samples.end());
}

void RetainedSamples::dropFront(std::int64_t count) {
    if (count <= 0) {
        return;
    }
    const std::int64_t dropped = std::min(count, this->count());
    offset_ += static_cast<std::size_t>(dropped);
    globalStart_ += dropped;
}

void RetainedSamples::clear(std::int64_t globalStart) {
    storage_.clear();
    offset_ = 0;
    globalStart_ = globalStart;
}

}  // namespace sonavex
