#include "Sonavex/Shared/AudioWAV.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace sonavex {
namespace {

constexpr std::uint32_t headerBytes = 44;
constexpr float fullScale = 32767;

void appendText(std::vector<std::uint8_t>& bytes, std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void appendUInt16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendUInt32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

// 1 and above, and NaN (which is not below 1), give full scale; -1 and below give
// -32,767, keeping the scale symmetric.
std::int16_t quantise(float sample) {
    const float scaled = sample < 1 ? std::max(sample, -1.0f) * fullScale : fullScale;
    return static_cast<std::int16_t>(scaled);
}

}  // namespace

std::vector<std::uint8_t> AudioWAV::data(std::span<const float> samples, double sampleRate,
                                         bool normalize) {
    float peak = 0;
    if (normalize) {
        for (const float sample : samples) {
            peak = std::max(peak, std::abs(sample));
        }
    }
    const float divisor = peak > 0 ? peak : 1;

    // The sample bytes go straight after the header: their count is known before the first.
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(headerBytes + samples.size() * 2);
    appendText(bytes, "RIFF");
    appendUInt32(bytes, 36 + dataSize);
    appendText(bytes, "WAVE");
    appendText(bytes, "fmt ");
    appendUInt32(bytes, 16);
    appendUInt16(bytes, 1);  // integer PCM
    appendUInt16(bytes, 1);  // channels
    appendUInt32(bytes, static_cast<std::uint32_t>(sampleRate));
    appendUInt32(bytes, static_cast<std::uint32_t>(sampleRate + sampleRate));  // byte rate
    appendUInt16(bytes, 2);                                                    // block alignment
    appendUInt16(bytes, 16);                                                   // bits per sample
    appendText(bytes, "data");
    appendUInt32(bytes, dataSize);
    for (const float sample : samples) {
        appendUInt16(bytes, static_cast<std::uint16_t>(quantise(sample / divisor)));
    }
    return bytes;
}

}  // namespace sonavex
