#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/ByteSource.h"
#include "Platform/Audio/PCMBuffer.h"

namespace platform::audio {

// Reads an audio file of any format the system's decoder knows, decoded to float32
// non-interleaved PCM at the file's own rate and channel count. Failures throw
// AudioFileError.
class AudioFile {
  public:
    // The lowest sample rate a file may give, in hertz. Below it no sound the system deals
    // with can be held, and a header claiming such a rate, converted to a usual rate, would
    // make every second of the file into thousands of seconds of samples.
    static constexpr int minimumSampleRate = 1000;

    // Opens the file at the path. Files whose header gives no positive sample rate, no
    // channel, or no finite length are refused (invalidHeader), and so are those whose rate
    // is below minimumSampleRate (unsupportedFormat).
    static AudioFile open(const std::filesystem::path& path);
    // Opens a file held by a byte source; the name only identifies it in messages.
    static AudioFile open(std::unique_ptr<ByteSource> source, const std::filesystem::path& name);

    AudioFile(AudioFile&&) noexcept;
    AudioFile& operator=(AudioFile&&) noexcept;
    ~AudioFile();

    const std::filesystem::path& path() const;
    // Float32, non-interleaved, the file's rate and channels: the format buffers are read in.
    const AudioFormat& processingFormat() const;
    // Frames in the file, as its header claims them.
    std::int64_t length() const;
    // The size of the file in bytes, 0 when the system cannot tell (a pipe, say).
    std::uint64_t byteCount() const;
    // The frame the next read starts at.
    std::int64_t framePosition() const;

    // Reads up to frameCount frames (at most the buffer's capacity) from the read position
    // into the buffer, which must be in the processing format, and sets its frame length
    // to the number read (0 at the end of the file). A failed read throws.
    void read(PCMBuffer& buffer, std::uint32_t frameCount);
    // Reads as many frames as the buffer holds.
    void read(PCMBuffer& buffer) { read(buffer, buffer.frameCapacity()); }

  private:
    struct State;
    explicit AudioFile(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace platform::audio
