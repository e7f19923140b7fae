#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the diarizers, including the aligned-memory failures they meet while
// preparing model inputs. `what()` is the message shown to people.
class DiarizerError : public std::runtime_error {
  public:
    enum class Case {
        notInitialized,
        modelDownloadFailed,
        modelCompilationFailed,
        embeddingExtractionFailed,
        invalidAudioData,
        processingFailed,
        memoryAllocationFailed,
        invalidArrayBounds,
    };

    static DiarizerError notInitialized();
    static DiarizerError modelDownloadFailed();
    static DiarizerError modelCompilationFailed();
    static DiarizerError embeddingExtractionFailed();
    static DiarizerError invalidAudioData();
    // "Processing failed: " followed by the message.
    static DiarizerError processingFailed(std::string message);
    static DiarizerError memoryAllocationFailed();
    static DiarizerError invalidArrayBounds();

    Case errorCase() const { return case_; }
    // processingFailed: its message; empty otherwise.
    const std::string& detail() const { return detail_; }

  private:
    DiarizerError(Case errorCase, const std::string& message, std::string detail = {});

    Case case_;
    std::string detail_;
};

}  // namespace sonavex
