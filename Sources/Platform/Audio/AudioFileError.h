#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/Errors/Error.h"

namespace platform::audio {

// The error domain of the audio file reader and writer.
inline constexpr std::string_view kAudioFileErrorDomain = "AudioFileErrorDomain";

enum class AudioFileErrorCode : long {
    // The file cannot be opened or created, or is no audio file the decoder knows.
    cannotOpen = 1,
    // The header gives no usable sample rate, channel count or length.
    invalidHeader = 2,
    readFailed = 3,
    writeFailed = 4,
    // A buffer in a format other than the file's processing format.
    formatMismatch = 5,
    // A well-formed header describing audio the system does not take: a sample rate below
    // AudioFile::minimumSampleRate.
    unsupportedFormat = 6,
};

// A failure of the audio file reader or writer: a readable message that names the file,
// with the file's path in the error's user information.
class AudioFileError : public Error {
  public:
    AudioFileError(AudioFileErrorCode code, const std::string& message,
                   const std::filesystem::path& path)
        : Error(std::string(kAudioFileErrorDomain), static_cast<long>(code),
                {.localizedDescription = message, .filePath = path}) {}

    AudioFileErrorCode errorCode() const { return static_cast<AudioFileErrorCode>(code()); }
    const std::filesystem::path& path() const { return *filePath(); }
};

}  // namespace platform::audio
