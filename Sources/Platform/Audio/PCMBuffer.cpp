/*
 * Allocates and addresses PCM storage: one contiguous block holding equally sized planes back to
 * back, each with room for the full capacity. Sizes are checked before allocation, and plane and
 * channel access both go through the same offset calculation.
 */
#include "Platform/Audio/PCMBuffer.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::audio {

std::optional<PCMBuffer> PCMBuffer::make(const AudioFormat& format, std::int64_t frameCapacity) {
    if (frameCapacity < 0 || frameCapacity > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    const auto frames = static_cast<std::size_t>(frameCapacity);
    const std::size_t bytesPerFrame = format.bytesPerFrame();
    const std::size_t planes = format.planeCount();
    constexpr auto sizeLimit = std::numeric_limits<std::ptrdiff_t>::max();
    // Dividing the limit avoids the overflow that multiplying first could cause. For 4096 frames
    // of planar stereo float32, a plane is 4096 * 4 = 16384 bytes and the two together 32768.
    if (frames > sizeLimit / bytesPerFrame || frames * bytesPerFrame > sizeLimit / planes) {
        return std::nullopt;
    }
    try {
        return PCMBuffer(format, static_cast<std::uint32_t>(frameCapacity), frames * bytesPerFrame);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

// The vector zero-fills its bytes, so a new buffer holds silence, with a frame length of 0.
PCMBuffer::PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity, std::size_t planeBytes)
    : format_(format),
      frameCapacity_(frameCapacity),
      planeBytes_(planeBytes),
      storage_(planeBytes * format.planeCount()) {}

void PCMBuffer::setFrameLength(std::uint32_t frameLength) {
    if (frameLength > frameCapacity_) {
        throw std::out_of_range("frame length " + std::to_string(frameLength) +
                                " exceeds the buffer's capacity of " +
                                std::to_string(frameCapacity_) + " frames");
    }
    // Only the count changes; samples stay as they were, so raising the length exposes whatever
    // the planes already hold.
    frameLength_ = frameLength;
}

std::size_t PCMBuffer::planeOffset(std::uint32_t index) const {
    if (index >= format_.planeCount()) {
        throw std::out_of_range("the buffer has no plane " + std::to_string(index));
    }
    return planeBytes_ * index;
}

std::span<std::byte> PCMBuffer::plane(std::uint32_t index) {
    return {storage_.data() + planeOffset(index), planeBytes_};
}

std::span<const std::byte> PCMBuffer::plane(std::uint32_t index) const {
    return {storage_.data() + planeOffset(index), planeBytes_};
}

bool PCMBuffer::hasFloatChannelData() const {
    return format_.commonFormat() == CommonFormat::float32 && !format_.isInterleaved();
}

float* PCMBuffer::floatChannelData(std::uint32_t channel) {
    // Dropping const is sound because this object is itself non-const; the checks live in the
    // const overload alone.
    return const_cast<float*>(std::as_const(*this).floatChannelData(channel));
}

const float* PCMBuffer::floatChannelData(std::uint32_t channel) const {
    // Checked before the layout, so a bad channel throws even for formats that would give null.
    if (channel >= format_.channelCount()) {
        throw std::out_of_range("the buffer has no channel " + std::to_string(channel));
    }
    if (!hasFloatChannelData()) {
        return nullptr;
    }
    // Without interleaving there is one plane per channel, so the channel number serves as plane
    // index.
    return reinterpret_cast<const float*>(storage_.data() + planeOffset(channel));
}

}  // namespace platform::audio
