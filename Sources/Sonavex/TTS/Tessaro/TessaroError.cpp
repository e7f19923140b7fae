/*
 * Builds the Tessaro errors, one factory per case. Those that take arguments work them into a
 * fixed wording for the description and also store them bare as the error's values, which equality
 * goes by. Rewording a description therefore leaves equality as it was, while changing the values
 * does not.
 */
#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex {

TessaroError TessaroError::downloadFailed(const std::string& detail) {
    return {Case::downloadFailed, "Tessaro model download failed: " + detail, {detail}};
}

TessaroError TessaroError::modelFileNotFound(const std::string& fileName) {
    return {Case::modelFileNotFound, "Tessaro model file not found: " + fileName, {fileName}};
}

TessaroError TessaroError::corruptedModel(const std::string& fileName, const std::string& detail) {
    return {Case::corruptedModel,
            "Tessaro model " + fileName + " failed to load: " + detail,
            {fileName, detail}};
}

TessaroError TessaroError::phonemizationFailed(const std::string& detail) {
    return {Case::phonemizationFailed, "Tessaro phonemization failed: " + detail, {detail}};
}

TessaroError TessaroError::inputProcessingFailed(const std::string& detail) {
    return {Case::inputProcessingFailed, "Tessaro input processing failed: " + detail, {detail}};
}

// The numbers are stored as text: 2100 frames against a limit of 2048 give the values "2100" and
// "2048".
TessaroError TessaroError::durationOverflow(std::int64_t frames, std::int64_t limit) {
    return {Case::durationOverflow,
            "Predicted duration " + std::to_string(frames) +
                " frames exceeds the largest bucket (" + std::to_string(limit) +
                "); shorten the input chunk.",
            {std::to_string(frames), std::to_string(limit)}};
}

TessaroError TessaroError::predictionFailed(const std::string& detail) {
    return {Case::predictionFailed, "Tessaro CoreML prediction failed: " + detail, {detail}};
}

// Carries no values, so any two of these errors are equal.
TessaroError TessaroError::notInitialized() {
    return {
        Case::notInitialized, "Tessaro backend is not initialized; call initialize() first.", {}};
}

}  // namespace sonavex
