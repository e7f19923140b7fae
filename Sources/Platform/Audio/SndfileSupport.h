#pragma once

#include <sndfile.h>

#include <filesystem>
#include <memory>
#include <string>

// What the audio file reader and writer share around libsndfile. Internal to the audio layer.
namespace platform::audio {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePointer = std::unique_ptr<SNDFILE, SndfileCloser>;

// The path in quotes, as the reader's and writer's messages name their file.
inline std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

}  // namespace platform::audio
