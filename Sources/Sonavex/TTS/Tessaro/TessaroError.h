#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonavex {

// The one failure of the Tessaro synthesizer. `what()` is the description shown to people; two
// errors are equal when their case and values are.
class TessaroError : public std::runtime_error {
  public:
    enum class Case {
        downloadFailed,
        modelFileNotFound,
        corruptedModel,
        phonemizationFailed,
        inputProcessingFailed,
        durationOverflow,
        predictionFailed,
        notInitialized,
    };

    // "Tessaro model download failed: <detail>"
    static TessaroError downloadFailed(const std::string& detail);
    // "Tessaro model file not found: <file>"
    static TessaroError modelFileNotFound(const std::string& fileName);
    // "Tessaro model <file> failed to load: <detail>"
    static TessaroError corruptedModel(const std::string& fileName, const std::string& detail);
    // "Tessaro phonemization failed: <detail>"
    static TessaroError phonemizationFailed(const std::string& detail);
    // "Tessaro input processing failed: <detail>"
    static TessaroError inputProcessingFailed(const std::string& detail);
    // "Predicted duration <frames> frames exceeds the largest bucket (<limit>); shorten the
    // input chunk."
    static TessaroError durationOverflow(std::int64_t frames, std::int64_t limit);
    // "Tessaro CoreML prediction failed: <detail>"
    static TessaroError predictionFailed(const std::string& detail);
    // "Tessaro backend is not initialized; call initialize() first."
    static TessaroError notInitialized();

    Case errorCase() const { return case_; }
    // The case's values in the order the constructor takes them, integers in decimal.
    const std::vector<std::string>& values() const { return values_; }

    bool operator==(const TessaroError& other) const {
        return case_ == other.case_ && values_ == other.values_;
    }

  private:
    TessaroError(Case errorCase, const std::string& description, std::vector<std::string> values);

    Case case_;
    std::vector<std::string> values_;
};

}  // namespace sonavex
