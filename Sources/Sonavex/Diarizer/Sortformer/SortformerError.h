#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of the Sortformer diarizers. `what()` is the message shown to people: the case's
// fixed text followed directly by its detail.
class SortformerError : public std::runtime_error {
  public:
    enum class Case {
        modelLoadFailed,
        preprocessorFailed,
        inferenceFailed,
        invalidState,
        configurationError,
        insufficientChunkLength,
        insufficientPredsLength,
        notInitialized,
        invalidAudioData,
    };

    // "Failed to load Sortformer model: " and the detail.
    static SortformerError modelLoadFailed(std::string detail);
    // "Preprocessor failed: " and the detail.
    static SortformerError preprocessorFailed(std::string detail);
    // "Inference failed: " and the detail.
    static SortformerError inferenceFailed(std::string detail);
    // "Invalid state: " and the detail.
    static SortformerError invalidState(std::string detail);
    // "Configuration error: " and the detail.
    static SortformerError configurationError(std::string detail);
    // "Insufficient chunk length: " and the detail.
    static SortformerError insufficientChunkLength(std::string detail);
    // "Insufficient preds length: " and the detail.
    static SortformerError insufficientPredsLength(std::string detail);
    static SortformerError notInitialized();
    static SortformerError invalidAudioData();

    Case errorCase() const { return case_; }
    // The detail of the cases that carry one; empty otherwise.
    const std::string& detail() const { return detail_; }

  private:
    SortformerError(Case errorCase, const std::string& prefix, std::string detail);

    Case case_;
    std::string detail_;
};

}  // namespace sonavex
