#pragma once

#include <cstdint>
#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of TessaroError, which names them TessaroError::Case.
enum class TessaroErrorCase {
    downloadFailed,
    modelFileNotFound,
    corruptedModel,
    phonemizationFailed,
    inputProcessingFailed,
    durationOverflow,
    predictionFailed,
    notInitialized,
};

// The one failure of the Tessaro synthesizer. `what()` is the description shown to people; two
// errors are equal when their case and values are.
class TessaroError : public CasedError<TessaroErrorCase> {
  public:
    using Case = TessaroErrorCase;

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

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex
