/*
 * Builds a WAV file in memory by writing a fixed header and then each sample as two bytes, low
 * byte first whatever the host's byte order. The header is made first because it also checks the
 * sample count and rate, so later steps can rely on sizes that fit. Samples are divided by the
 * peak or by 1, clipped, scaled and appended in input order.
 */
#include "Sonavex/Shared/AudioWAV.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/System/HugePages.h"
#include "Platform/Text/NumberFormatting.h"

namespace sonavex {
namespace {

constexpr float fullScale = 32767;
// The byte rate is twice the sample rate and must fit 32 unsigned bits, so the rate has to stay
// below 2^31.
constexpr double rateLimit = 2'147'483'648.0;

// Keeps a running position with no bounds check of its own; the sequence of calls in header() must
// add up to exactly 44 bytes.
class HeaderWriter {
  public:
    explicit HeaderWriter(std::array<std::uint8_t, 44>& bytes) : bytes_(bytes) {}

    void text(std::string_view text) {
        for (const char character : text) {
            bytes_[next_++] = static_cast<std::uint8_t>(character);
        }
    }
    void uint16(std::uint16_t value) {
        bytes_[next_++] = static_cast<std::uint8_t>(value & 0xFF);
        bytes_[next_++] = static_cast<std::uint8_t>(value >> 8);
    }
    void uint32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_[next_++] = static_cast<std::uint8_t>((value >> shift) & 0xFF);
        }
    }

  private:
    std::array<std::uint8_t, 44>& bytes_;
    std::size_t next_ = 0;
};

void appendUInt16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// 1 and above, and NaN (which is not below 1), give full scale; -1 and below give
// -32,767, keeping the scale symmetric.
std::int16_t quantise(float sample) {
    const float scaled = sample < 1 ? std::max(sample, -1.0f) * fullScale : fullScale;
    // The cast drops the fraction towards zero: 0.5 scales to 16,383.5 and becomes 16,383, and
    // -0.5 becomes -16,383.
    return static_cast<std::int16_t>(scaled);
}

}  // namespace

std::array<std::uint8_t, 44> AudioWAV::header(std::uint64_t sampleCount, double sampleRate) {
    if (sampleCount > maximumSampleCount) {
        throw std::length_error("A WAV file holds at most 2,147,483,629 samples, not " +
                                std::to_string(sampleCount));
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(sampleRate >= 0 && sampleRate < rateLimit)) {
        throw std::length_error(
            "A WAV file's sample rate must be at least 0 and below 2,147,483,648 Hz, not " +
            platform::text::shortestDecimal(sampleRate) + " Hz");
    }
    const auto dataSize = static_cast<std::uint32_t>(sampleCount * 2);
    std::array<std::uint8_t, 44> bytes{};
    HeaderWriter writer(bytes);
    writer.text("RIFF");
    // The size counts everything after the first 8 bytes. At the maximum sample count it is
    // 4,294,967,294; one more sample would wrap it to 0.
    writer.uint32(36 + dataSize);
    writer.text("WAVE");
    writer.text("fmt ");
    writer.uint32(16);
    writer.uint16(1);  // integer PCM
    writer.uint16(1);  // channels
    writer.uint32(static_cast<std::uint32_t>(sampleRate));
    // Doubled before truncating, so 11,025.5 Hz gives a byte rate of 22,051 beside a stored rate
    // of 11,025.
    writer.uint32(static_cast<std::uint32_t>(sampleRate + sampleRate));  // byte rate
    writer.uint16(2);                                                    // block alignment
    writer.uint16(16);                                                   // bits per sample
    writer.text("data");
    writer.uint32(dataSize);
    return bytes;
}

std::vector<std::uint8_t> AudioWAV::data(std::span<const float> samples, double sampleRate,
                                         bool normalize) {
    // Refused before anything of the size is allocated.
    const auto head = header(samples.size(), sampleRate);
    float peak = 0;
    if (normalize) {
        for (const float sample : samples) {
            // A NaN sample leaves the peak as it was, because std::max keeps its first argument
            // when the comparison is false.
            peak = std::max(peak, std::abs(sample));
        }
    }
    // Silence divides by 1: 0 / 0 would be NaN, which quantise turns into full scale.
    const float divisor = peak > 0 ? peak : 1;

    std::vector<std::uint8_t> bytes;
    // Reserving the full size keeps the appends from reallocating, so the memory advised on below
    // is the memory that gets filled.
    bytes.reserve(head.size() + samples.size() * 2);
    // Written once from start to end: a page fault per 2 MiB instead of one per 4 KiB.
    platform::system::adviseHugePages(bytes.data(), bytes.capacity());
    bytes.insert(bytes.end(), head.begin(), head.end());
    for (const float sample : samples) {
        appendUInt16(bytes, static_cast<std::uint16_t>(quantise(sample / divisor)));
    }
    return bytes;
}

}  // namespace sonavex
