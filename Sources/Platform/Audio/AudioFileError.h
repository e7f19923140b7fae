#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform::audio {

// A failure of the audio file reader or writer: a readable message that names the file.
class AudioFileError : public std::runtime_error {
  public:
    AudioFileError(const std::string& message, std::filesystem::path path)
        : std::runtime_error(message), path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace platform::audio
