#pragma once

// Reading back the bytes of a 16-bit PCM WAV file with its 44-byte header: little-endian
// fields at their offsets, the chunk names, and the samples after the header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport::wav {

inline std::uint32_t uint32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

inline std::uint16_t uint16At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::string textAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset) + 4};
}

inline std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        samples[index] = static_cast<std::int16_t>(uint16At(bytes, 44 + 2 * index));
    }
    return samples;
}

}  // namespace testsupport::wav
