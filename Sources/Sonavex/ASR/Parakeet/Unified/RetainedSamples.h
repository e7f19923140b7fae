#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavex {

// The tail of a stream's 16 kHz samples that is still needed, with the stream position of its
// first sample. Samples are appended at the end and dropped from the front; dropping only
// moves a mark, and the storage is compacted once the dropped part outweighs the kept one, so
// that a long stream costs a constant amount of copying per sample.
class RetainedSamples {
  public:
    // Stream position of samples()[0].
    std::int64_t globalStart() const { return globalStart_; }
    std::int64_t count() const { return static_cast<std::int64_t>(storage_.size() - offset_); }
    // Stream position one past the newest sample.
    std::int64_t globalEnd() const { return globalStart_ + count(); }
    std::span<const float> samples() const {
        return std::span<const float>(storage_).subspan(offset_);
    }

    void append(std::span<const float> samples);
    // Drops the oldest min(count, count()) samples; nothing for count <= 0.
    void dropFront(std::int64_t count);
    // Empties the tail; the next sample appended is at stream position `globalStart`.
    void clear(std::int64_t globalStart);

  private:
    std::vector<float> storage_;
    std::size_t offset_ = 0;
    std::int64_t globalStart_ = 0;
};

}  // namespace sonavex
