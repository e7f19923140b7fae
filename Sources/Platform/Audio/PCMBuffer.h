#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Platform/Audio/AudioFormat.h"

namespace platform::audio {

// A block of PCM audio in one format: room for a fixed number of frames, of which the
// first frameLength() hold audio.
class PCMBuffer {
  public:
    // Nothing when the capacity is negative, beyond a 32-bit frame count, or cannot be
    // allocated. A capacity of 0 is a valid, empty buffer.
    static std::optional<PCMBuffer> make(const AudioFormat& format, std::int64_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Throws std::out_of_range beyond the capacity.
    void setFrameLength(std::uint32_t frameLength);

    // The raw bytes of one plane (frameCapacity frames; see AudioFormat::planeCount).
    // Throws std::out_of_range for a plane the format does not have.
    std::span<std::byte> plane(std::uint32_t index);
    std::span<const std::byte> plane(std::uint32_t index) const;

    // The samples of one channel (frameCapacity of them) when the format is float32
    // non-interleaved, otherwise null. Throws std::out_of_range for a channel the
    // format does not have.
    float* floatChannelData(std::uint32_t channel);
    const float* floatChannelData(std::uint32_t channel) const;

  private:
    PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity, std::size_t planeBytes);

    std::size_t planeOffset(std::uint32_t index) const;
    bool hasFloatChannelData() const;

    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::size_t planeBytes_;
    std::vector<std::byte> storage_;
};

}  // namespace platform::audio
