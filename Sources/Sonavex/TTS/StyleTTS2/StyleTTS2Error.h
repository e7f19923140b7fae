#pragma once

#include <cstdint>
#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of StyleTTS2Error, which names them StyleTTS2Error::Case.
enum class StyleTTS2ErrorCase {
    modelFileNotFound,
    corruptedModel,
    downloadFailed,
    unsupportedReferenceAudio,
    textTooLong,
    noBucketAvailable,
    phonemizationFailed,
    inferenceFailed,
    invalidTensorShape,
    notInitialized,
};

// The one error of the StyleTTS2 synthesizer, its assets and its stages. `what()` is the
// description shown to people; two errors are equal when their case and values are.
class StyleTTS2Error : public CasedError<StyleTTS2ErrorCase> {
  public:
    using Case = StyleTTS2ErrorCase;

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

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex
