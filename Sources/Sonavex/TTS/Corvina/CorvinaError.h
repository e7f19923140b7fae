#pragma once

#include <cstdint>
#include <string>

#include "Sonavex/Shared/CasedError.h"

namespace sonavex {

// The cases of CorvinaError, which names them CorvinaError::Case.
enum class CorvinaErrorCase {
    downloadFailed,
    modelFileNotFound,
    corruptedModel,
    unsupportedComputeUnits,
    inputProcessingFailed,
    durationOverflow,
    predictionFailed,
    notInitialized,
};

// The one failure of the Corvina synthesizer. `what()` is the description shown to people; two
// errors are equal when their case and values are.
class CorvinaError : public CasedError<CorvinaErrorCase> {
  public:
    using Case = CorvinaErrorCase;

    // "Corvina model download failed: <detail>"
    static CorvinaError downloadFailed(const std::string& detail);
    // "Corvina model file not found: <detail>"
    static CorvinaError modelFileNotFound(const std::string& detail);
    // "Corvina model <file> failed to load: <detail>"
    static CorvinaError corruptedModel(const std::string& fileName, const std::string& detail);
    // "Corvina does not support compute units <unit>: the LSTMs abort on the GPU. Use .cpuOnly
    // or .cpuAndNeuralEngine."
    static CorvinaError unsupportedComputeUnits(const std::string& unitName);
    // "Corvina input processing failed: <detail>"
    static CorvinaError inputProcessingFailed(const std::string& detail);
    // "Predicted duration <frames> frames exceeds the model limit (<limit>); shorten the input."
    static CorvinaError durationOverflow(std::int64_t frames, std::int64_t limit);
    // "Corvina CoreML prediction failed: <detail>"
    static CorvinaError predictionFailed(const std::string& detail);
    // "Corvina backend is not initialized; call initialize() first."
    static CorvinaError notInitialized();

  private:
    using CasedError::CasedError;
};

}  // namespace sonavex
