#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/Errors/Error.h"

namespace sonavex {

// The recognizers' failures, also thrown by the voice-activity detectors, the speaker embedder
// and the offline diarizer. `what()` is the message shown to people.
class ASRError : public std::runtime_error {
  public:
    enum class Case {
        processingFailed,
        unsupportedPlatform,
        streamingConversionFailed,
        fileAccessFailed,
        encoderInstantiationFailed,
        notInitialized,
        invalidAudioData,
        modelLoadFailed,
        modelCompilationFailed,
    };

    static ASRError processingFailed(std::string detail);
    static ASRError unsupportedPlatform(std::string message);
    static ASRError streamingConversionFailed(platform::Error underlying);
    static ASRError fileAccessFailed(std::filesystem::path file, platform::Error underlying);
    static ASRError encoderInstantiationFailed(std::string detail);
    static ASRError notInitialized();
    static ASRError invalidAudioData();
    static ASRError modelLoadFailed();
    static ASRError modelCompilationFailed();

    Case errorCase() const { return case_; }
    // processingFailed and encoderInstantiationFailed: the detail; unsupportedPlatform: the
    // message; empty otherwise.
    const std::string& detail() const { return detail_; }
    // fileAccessFailed.
    const std::filesystem::path& file() const { return file_; }
    // streamingConversionFailed and fileAccessFailed; an empty platform error otherwise.
    const platform::Error& underlying() const { return underlying_; }

  private:
    ASRError(Case errorCase, const std::string& message);

    Case case_;
    std::string detail_;
    std::filesystem::path file_;
    platform::Error underlying_{"", 0};
};

}  // namespace sonavex
