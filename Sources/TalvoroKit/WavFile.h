#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace talvoro::kit {

// Kept recordings: the recorder's float samples (mono, normally 16 kHz) as a 16-bit PCM mono
// RIFF/WAVE file, a 44-byte header followed by the samples, little-endian throughout.
//
// Each sample x below 1 becomes max(x, -1) x 32767 rounded to the nearest integer, halves
// away from zero; 1 and above, and NaN, become 32767. So -1 and below give -32767, never
// -32768.
//
// The header's size fields are 32 bits wide: more than 2,147,483,629 samples, or a sample
// rate below 0 or above 2,147,483,647 Hz, cannot be described and is refused with
// std::length_error instead of being written with a wrong header.
struct WavFile {
    WavFile() = delete;

    // The complete file.
    static std::vector<std::uint8_t> data(std::span<const float> samples, std::int64_t sampleRate);

    // The same bytes written to `file` atomically: whole under a temporary name beside it,
    // then moved into place. The file is the user's alone (0600, whatever the umask): a kept
    // recording is what they said. A failure to write is thrown (platform::Error with the
    // path).
    static void write(std::span<const float> samples, const std::filesystem::path& file,
                      std::int64_t sampleRate);
};

}  // namespace talvoro::kit
