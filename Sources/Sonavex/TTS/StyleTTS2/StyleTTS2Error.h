#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonavex {

// The one error of the StyleTTS2 synthesizer, its assets and its stages. `what()` is the
// description shown to people; `errorCase()` tells the cases apart.
class StyleTTS2Error : public std::runtime_error {
  public:
    enum class Case {
        modelFileNotFound,
        corruptedModel,
        downloadFailed,
        unsupportedReferenceAudio,
        textTooLong,
        noBucketAvailable,
        phonemizationFailed,
        inferenceFailed,
        invalidTensorShape,
        notInitialized
    };

    static StyleTTS2Error modelFileNotFound(const std::string& fileName);
    static StyleTTS2Error corruptedModel(const std::string& fileName, const std::string& reason);
    static StyleTTS2Error downloadFailed(const std::string& reason);
    static StyleTTS2Error unsupportedReferenceAudio(const std::string& reason);
    static StyleTTS2Error textTooLong(std::int64_t tokenCount, std::int64_t bucket);
    // Names the largest bucket the models have.
    static StyleTTS2Error noBucketAvailable(std::int64_t tokenCount);
    static StyleTTS2Error phonemizationFailed(const std::string& reason);
    static StyleTTS2Error inferenceFailed(const std::string& stage, const std::string& reason);
    static StyleTTS2Error invalidTensorShape(const std::string& tensor, const std::string& expected,
                                             const std::string& actual);
    static StyleTTS2Error notInitialized();

    Case errorCase() const { return case_; }

  private:
    StyleTTS2Error(Case errorCase, const std::string& description)
        : std::runtime_error(description), case_(errorCase) {}

    Case case_;
};

}  // namespace sonavex
