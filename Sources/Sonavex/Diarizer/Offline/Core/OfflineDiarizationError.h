#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the offline diarization pipeline. `what()` is the message shown to people: a
// fixed text naming the kind of failure, followed by the detail.
class OfflineDiarizationError : public std::runtime_error {
  public:
    enum class Case {
        modelNotLoaded,
        invalidConfiguration,
        invalidBatchSize,
        processingFailed,
        exportFailed,
        noSpeechDetected,
    };

    // "Model not loaded: " followed by what is missing.
    static OfflineDiarizationError modelNotLoaded(std::string what);
    static OfflineDiarizationError invalidConfiguration(std::string message);
    static OfflineDiarizationError invalidBatchSize(std::string message);
    static OfflineDiarizationError processingFailed(std::string message);
    static OfflineDiarizationError exportFailed(std::string message);
    // "No speech detected in audio".
    static OfflineDiarizationError noSpeechDetected();

    Case errorCase() const { return case_; }
    // The detail after the fixed text; empty for noSpeechDetected.
    const std::string& detail() const { return detail_; }

  private:
    OfflineDiarizationError(Case errorCase, const std::string& prefix, std::string detail);

    Case case_;
    std::string detail_;
};

}  // namespace sonavex
