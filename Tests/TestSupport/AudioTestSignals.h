#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Platform/Audio/AudioFileWriter.h"
#include "Platform/Audio/ByteSource.h"
#include "Platform/Audio/PCMBuffer.h"

// Signals, files and byte sources that audio tests build on.
namespace audiotest {

inline std::vector<float> sine(double frequency, double sampleRate, std::size_t frames,
                               float amplitude = 0.5f) {
    std::vector<float> samples(frames);
    for (std::size_t index = 0; index < frames; ++index) {
        samples[index] =
            amplitude *
            static_cast<float>(std::sin(2 * std::numbers::pi * frequency * index / sampleRate));
    }
    return samples;
}

// The frequency of a clean tone, from the rising zero crossings of its middle half (the
// ends hold the resampler's fade-in and tail).
inline double estimatedFrequency(std::span<const float> samples, double sampleRate) {
    const std::size_t first = samples.size() / 4;
    const std::size_t last = samples.size() * 3 / 4;
    double firstCrossing = -1;
    double lastCrossing = -1;
    int crossings = 0;
    for (std::size_t index = first; index + 1 < last; ++index) {
        if (samples[index] < 0 && samples[index + 1] >= 0) {
            const double position = index + samples[index] / (samples[index] - samples[index + 1]);
            if (firstCrossing < 0) {
                firstCrossing = position;
            }
            lastCrossing = position;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0;
    }
    return (crossings - 1) * sampleRate / (lastCrossing - firstCrossing);
}

// A float32 non-interleaved buffer holding the given channels (all of one length).
inline platform::audio::PCMBuffer floatBuffer(double sampleRate,
                                              const std::vector<std::vector<float>>& channels) {
    const auto format =
        platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32, sampleRate,
                                           static_cast<std::uint32_t>(channels.size()), false);
    const auto frames = static_cast<std::uint32_t>(channels.front().size());
    auto buffer = platform::audio::PCMBuffer::make(format.value(), frames).value();
    for (std::uint32_t channel = 0; channel < channels.size(); ++channel) {
        std::copy(channels[channel].begin(), channels[channel].end(),
                  buffer.floatChannelData(channel));
    }
    buffer.setFrameLength(frames);
    return buffer;
}

// Writes a WAV file of the given channels (all of one length).
inline void writeWAV(
    const std::filesystem::path& path, double sampleRate,
    const std::vector<std::vector<float>>& channels,
    platform::audio::WAVSampleEncoding encoding = platform::audio::WAVSampleEncoding::float32) {
    auto writer = platform::audio::AudioFileWriter::createWAV(
        path, {sampleRate, static_cast<std::uint32_t>(channels.size()), encoding});
    writer.write(floatBuffer(sampleRate, channels));
    writer.close();
}

inline std::vector<std::byte> readBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::vector<char> characters((std::istreambuf_iterator<char>(stream)),
                                 std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(characters.size());
    std::memcpy(bytes.data(), characters.data(), characters.size());
    return bytes;
}

// Bytes in memory whose reads fail once they reach a given offset, like a file on a
// volume that goes away mid-read.
class FailingByteSource : public platform::audio::MemoryByteSource {
  public:
    FailingByteSource(std::vector<std::byte> bytes, std::uint64_t failureOffset)
        : MemoryByteSource(std::move(bytes)), failureOffset_(failureOffset) {}

    std::size_t read(std::uint64_t offset, std::span<std::byte> destination) override {
        if (offset + destination.size() > failureOffset_) {
            throw std::runtime_error("the device stopped answering");
        }
        return MemoryByteSource::read(offset, destination);
    }

  private:
    std::uint64_t failureOffset_;
};

}  // namespace audiotest
