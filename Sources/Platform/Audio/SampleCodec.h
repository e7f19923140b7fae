#pragma once

#include <cstdint>
#include <span>

#include "Platform/Audio/PCMBuffer.h"

namespace platform::audio {

// Moves frames between a PCM buffer of any layout and one float array per channel.
// Integer samples map to [-1, 1) by their full scale; floats written to integer formats
// are rounded and clipped to the format's range (NaN becomes silence).

// Decodes frames [firstFrame, firstFrame + frameCount) of the first channels.size()
// channels of the source. The caller keeps the range and channels within the buffer.
void decodeFrames(const PCMBuffer& source, std::uint32_t firstFrame, std::uint32_t frameCount,
                  std::span<float* const> channels);

// Encodes frameCount frames of the given channels into the destination from firstFrame on.
// The caller passes exactly the destination's channel count and keeps within its capacity.
void encodeFrames(std::span<const float* const> channels, std::uint32_t frameCount,
                  PCMBuffer& destination, std::uint32_t firstFrame);

}  // namespace platform::audio
