/*
 * Builds each error from its case, the sentence shown to people and the list of raw values behind
 * that sentence. Equality looks at the case and the values, so a value left out of the list would
 * make different failures compare equal.
 */
#include "Sonavex/TTS/Corvina/CorvinaError.h"

namespace sonavex {

CorvinaError CorvinaError::downloadFailed(const std::string& detail) {
    return {Case::downloadFailed, "Corvina model download failed: " + detail, {detail}};
}

CorvinaError CorvinaError::modelFileNotFound(const std::string& detail) {
    return {Case::modelFileNotFound, "Corvina model file not found: " + detail, {detail}};
}

CorvinaError CorvinaError::corruptedModel(const std::string& fileName, const std::string& detail) {
    // The file name comes before the detail in the values; swapping them would change which errors
    // are equal.
    return {Case::corruptedModel,
            "Corvina model " + fileName + " failed to load: " + detail,
            {fileName, detail}};
}

CorvinaError CorvinaError::unsupportedComputeUnits(const std::string& unitName) {
    return {Case::unsupportedComputeUnits,
            "Corvina does not support compute units " + unitName +
                ": the LSTMs abort on the GPU. Use .cpuOnly or .cpuAndNeuralEngine.",
            {unitName}};
}

CorvinaError CorvinaError::inputProcessingFailed(const std::string& detail) {
    return {Case::inputProcessingFailed, "Corvina input processing failed: " + detail, {detail}};
}

CorvinaError CorvinaError::durationOverflow(std::int64_t frames, std::int64_t limit) {
    // The counts are kept as decimal text: 4200 frames against a limit of 4000 gives the values
    // "4200" and "4000".
    return {Case::durationOverflow,
            "Predicted duration " + std::to_string(frames) + " frames exceeds the model limit (" +
                std::to_string(limit) + "); shorten the input.",
            {std::to_string(frames), std::to_string(limit)}};
}

CorvinaError CorvinaError::predictionFailed(const std::string& detail) {
    return {Case::predictionFailed, "Corvina CoreML prediction failed: " + detail, {detail}};
}

CorvinaError CorvinaError::notInitialized() {
    // With no values, any two of these errors are equal.
    return {
        Case::notInitialized, "Corvina backend is not initialized; call initialize() first.", {}};
}

}  // namespace sonavex
