// Feeds arbitrary bytes as float samples to the kept recordings' WAV writer, and reads the
// file back with the audio file reader: it holds every sample, each at the 16-bit value the
// writer promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/ByteSource.h"
#include "Platform/Audio/PCMBuffer.h"
#include "TalvoroKit/WavFile.h"

namespace {

// The writer's promise: below 1, max(x, -1) x 32767 rounded half away from zero; 1 and above,
// and NaN, 32767.
int expectedValue(float sample) {
    if (!(sample < 1.0f)) {
        return 32767;
    }
    return static_cast<int>(std::round(std::max(sample, -1.0f) * 32767.0f));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    // The first four bytes choose the rate, the rest are the samples.
    const std::int64_t rate = 1000 + static_cast<std::int64_t>(data[0] | data[1] << 8) * 8;
    std::vector<float> samples((size - 4) / sizeof(float));
    if (!samples.empty()) {
        std::memcpy(samples.data(), data + 4, samples.size() * sizeof(float));
    }

    const auto bytes = talvoro::kit::WavFile::data(samples, rate);
    FUZZ_REQUIRE(bytes.size() == 44 + 2 * samples.size());
    std::vector<std::byte> stored(bytes.size());
    std::memcpy(stored.data(), bytes.data(), bytes.size());
    auto file = platform::audio::AudioFile::open(
        std::make_unique<platform::audio::MemoryByteSource>(std::move(stored)), "kept.wav");
    FUZZ_REQUIRE(file.length() == static_cast<std::int64_t>(samples.size()));
    FUZZ_REQUIRE(file.processingFormat().sampleRate() == static_cast<double>(rate));
    if (samples.empty()) {
        return 0;
    }
    auto buffer = platform::audio::PCMBuffer::make(file.processingFormat(),
                                                   static_cast<std::uint32_t>(samples.size()));
    FUZZ_REQUIRE(buffer.has_value());
    file.read(*buffer);
    FUZZ_REQUIRE(buffer->frameLength() == samples.size());
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const float read = buffer->floatChannelData(0)[index];
        FUZZ_REQUIRE(std::lround(read * 32768.0f) == expectedValue(samples[index]));
    }
    return 0;
}
