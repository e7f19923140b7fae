/*
 * Copies a range of frames out of a captured sample buffer into a PCM buffer of the same layout,
 * converting nothing. The stream description is first turned into a format; then the range, the
 * destination's layout and the amount of data held are checked. Copying starts after the last
 * check, so a refused call leaves the destination untouched.
 */
#include "Platform/Audio/SampleBuffer.h"

#include <cstring>

namespace platform::audio {

std::optional<AudioFormat> makeFormat(const AudioStreamDescription& description) {
    auto format = AudioFormat::make(description.format, description.sampleRate,
                                    description.channelsPerFrame, description.interleaved);
    // Interleaved stereo int16, for instance, needs 4 bytes per frame; a description saying 2 is
    // refused.
    if (!format || format->bytesPerFrame() != description.bytesPerFrame) {
        return std::nullopt;
    }
    return format;
}

std::int32_t SampleBuffer::copyPCMData(std::int64_t frameOffset, std::int64_t frameCount,
                                       PCMBuffer& destination) const {
    const auto format = formatDescription && formatDescription->streamDescription
                            ? makeFormat(*formatDescription->streamDescription)
                            : std::nullopt;
    if (!format) {
        return SampleBufferStatus::invalidFormat;
    }
    // The subtraction follows the sign checks and so cannot overflow, as frameOffset + frameCount
    // could.
    if (frameOffset < 0 || frameCount < 0 || sampleCount < 0 || frameOffset > sampleCount ||
        frameCount > sampleCount - frameOffset) {
        return SampleBufferStatus::invalidRange;
    }
    const auto& target = destination.format();
    if (target.commonFormat() != format->commonFormat() ||
        target.channelCount() != format->channelCount() ||
        target.isInterleaved() != format->isInterleaved() ||
        frameCount > destination.frameCapacity()) {
        return SampleBufferStatus::destinationMismatch;
    }
    // Checked first so that the byte count below cannot overflow.
    if (static_cast<std::uint64_t>(sampleCount) > data.size()) {
        return SampleBufferStatus::missingData;
    }
    const auto planeBytes = static_cast<std::size_t>(sampleCount) * format->bytesPerFrame();
    // Dividing avoids multiplying the plane size by the plane count, which might overflow.
    if (data.size() / format->planeCount() < planeBytes) {
        return SampleBufferStatus::missingData;
    }
    const auto offsetBytes = static_cast<std::size_t>(frameOffset) * format->bytesPerFrame();
    const auto copyBytes = static_cast<std::size_t>(frameCount) * format->bytesPerFrame();
    for (std::uint32_t plane = 0; plane < format->planeCount(); ++plane) {
        // Planes lie planeBytes apart: with 100 float32 frames per plane, frame 10 of plane 1
        // starts at byte 400 + 40 = 440.
        std::memcpy(destination.plane(plane).data(), data.data() + plane * planeBytes + offsetBytes,
                    copyBytes);
    }
    return SampleBufferStatus::noError;
}

}  // namespace platform::audio
