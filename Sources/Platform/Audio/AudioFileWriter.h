#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/PCMBuffer.h"

namespace platform::audio {

// How the samples of a WAV file are stored.
enum class WAVSampleEncoding { pcm16, float32 };

struct WAVSettings {
    // Whole samples per second; WAV headers hold no fraction.
    double sampleRate = 16000;
    std::uint32_t channelCount = 1;
    WAVSampleEncoding encoding = WAVSampleEncoding::pcm16;
};

// Writes a WAV file from float32 non-interleaved buffers; 16-bit files clip samples
// outside [-1, 1]. The header is completed by close() or, ignoring errors, on destruction.
// Failures throw AudioFileError.
class AudioFileWriter {
  public:
    // Creates (or replaces) the file. A rate that is not a positive whole number within
    // the header's range, or a channel count of 0, is refused.
    static AudioFileWriter createWAV(const std::filesystem::path& path,
                                     const WAVSettings& settings);

    AudioFileWriter(AudioFileWriter&&) noexcept;
    AudioFileWriter& operator=(AudioFileWriter&&) noexcept;
    ~AudioFileWriter();

    // Float32, non-interleaved, the file's rate and channels: the format buffers are written in.
    const AudioFormat& processingFormat() const;
    // Appends the buffer's frames; the buffer must be in the processing format.
    void write(const PCMBuffer& buffer);
    // Completes the header and closes the file; later writes throw.
    void close();

  private:
    struct State;
    explicit AudioFileWriter(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace platform::audio
