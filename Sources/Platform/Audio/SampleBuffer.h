#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/PCMBuffer.h"

namespace platform::audio {

// How the PCM bytes of a sample buffer are laid out.
struct AudioStreamDescription {
    double sampleRate = 0;
    CommonFormat format = CommonFormat::float32;
    std::uint32_t channelsPerFrame = 0;
    bool interleaved = true;
    // Bytes of one frame in one plane: all channels when interleaved, one sample otherwise.
    std::uint32_t bytesPerFrame = 0;
};

// The PCM format of a description; nothing when it describes no valid format or its
// bytes per frame disagree with the rest.
std::optional<AudioFormat> makeFormat(const AudioStreamDescription& description);

struct AudioFormatDescription {
    std::optional<AudioStreamDescription> streamDescription;
};

// Status codes of SampleBuffer::copyPCMData.
struct SampleBufferStatus {
    static constexpr std::int32_t noError = 0;
    static constexpr std::int32_t invalidFormat = -1;
    static constexpr std::int32_t invalidRange = -2;
    static constexpr std::int32_t missingData = -3;
    static constexpr std::int32_t destinationMismatch = -4;
};

// Timed audio as delivered by a capture source: a format description, a number of
// samples (frames) and their PCM bytes, interleaved frames or one plane per channel
// after another.
struct SampleBuffer {
    std::optional<AudioFormatDescription> formatDescription;
    std::int64_t sampleCount = 0;
    std::vector<std::byte> data;

    // Copies frames [frameOffset, frameOffset + frameCount) into the destination's planes
    // from its first frame on. The destination must have the described layout and room
    // for the frames; its frame length is left to the caller. Returns noError or the
    // reason nothing was copied.
    std::int32_t copyPCMData(std::int64_t frameOffset, std::int64_t frameCount,
                             PCMBuffer& destination) const;
};

}  // namespace platform::audio
