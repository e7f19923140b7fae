/*
 * Turns float samples into a complete WAV file in memory and writes it to disk. The sample rate is
 * checked first, then the engine builds the header, and the quantised samples follow it. Writing
 * begins after all the bytes exist, so refused input never touches the file.
 */
#include "TalvoroKit/WavFile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AudioWAV.h"

namespace talvoro::kit {
namespace {

constexpr std::int64_t rateLimit = 2'147'483'648;

std::int16_t quantise(float sample) {
    // Written as a negation so that NaN, for which every comparison is false, also returns here
    // and never reaches the integer conversion.
    if (!(sample < 1)) {
        return 32767;
    }
    // 0.5 gives 16383.5, which rounds to 16384; -2 is first raised to -1 and gives -32767.
    return static_cast<std::int16_t>(std::round(std::max(sample, -1.0f) * 32767.0f));
}

}  // namespace

std::vector<std::uint8_t> WavFile::data(std::span<const float> samples, std::int64_t sampleRate) {
    // The engine's header takes any rate it can truncate; an integer one must fit as it is.
    if (sampleRate < 0 || sampleRate >= rateLimit) {
        throw std::length_error(
            "A WAV file's sample rate must be at least 0 and below 2,147,483,648 Hz, not " +
            std::to_string(sampleRate) + " Hz");
    }
    // Refused before anything of the size is allocated.
    const auto header = sonavex::AudioWAV::header(samples.size(), static_cast<double>(sampleRate));
    std::vector<std::uint8_t> bytes(header.size() + samples.size() * 2);
    std::copy(header.begin(), header.end(), bytes.begin());
    std::size_t next = header.size();
    for (const float sample : samples) {
        // The unsigned type keeps the bit pattern for splitting, low byte first: -32767 becomes
        // 0x8001 and is stored as 01 80.
        const auto value = static_cast<std::uint16_t>(quantise(sample));
        bytes[next++] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[next++] = static_cast<std::uint8_t>(value >> 8);
    }
    return bytes;
}

void WavFile::write(std::span<const float> samples, const std::filesystem::path& file,
                    std::int64_t sampleRate) {
    const auto bytes = data(samples, sampleRate);
    platform::files::writeAtomically(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        platform::files::FileProtection::ownerOnly);
}

}  // namespace talvoro::kit
