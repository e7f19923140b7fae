/*
 * Builds the synthesizer's errors, pairing a case with a readable message and the raw values
 * behind it. The values take part in equality, so they are kept apart from the wording.
 */
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex {

LuxTtsError LuxTtsError::downloadFailed(const std::string& detail) {
    return {Case::downloadFailed, "LuxTTS model download failed: " + detail, {detail}};
}

LuxTtsError LuxTtsError::modelFileNotFound(const std::string& name) {
    return {Case::modelFileNotFound, "LuxTTS model file not found: " + name, {name}};
}

LuxTtsError LuxTtsError::corruptedModel(const std::string& name, const std::string& detail) {
    // Name and reason are separate values, so the same reason reported for two models gives two
    // unequal errors.
    return {Case::corruptedModel,
            "LuxTTS model " + name + " failed to load: " + detail,
            {name, detail}};
}

LuxTtsError LuxTtsError::tokenizerFailed(const std::string& detail) {
    return {Case::tokenizerFailed, "LuxTTS tokenizer failure: " + detail, {detail}};
}

LuxTtsError LuxTtsError::invalidPromptAudio(const std::string& detail) {
    return {Case::invalidPromptAudio, "LuxTTS prompt audio invalid: " + detail, {detail}};
}

LuxTtsError LuxTtsError::inputTooLong(const std::string& detail) {
    return {Case::inputTooLong,
            "LuxTTS input exceeds the fixed CoreML shape bucket: " + detail,
            {detail}};
}

LuxTtsError LuxTtsError::degenerateDuration(std::int64_t featuresLength, std::int64_t tokenCount) {
    // Values are stored as text, so the counts are converted once and used for both message and
    // values. Lengths 80 and 102 read "features length 80 < token count 102". The comparison is
    // the caller's to make; nothing is checked here.
    const std::string frames = std::to_string(featuresLength);
    const std::string tokens = std::to_string(tokenCount);
    return {Case::degenerateDuration,
            "LuxTTS duration estimate is degenerate: features length " + frames + " < " +
                "token count " + tokens + " yields < 1 frame per token, which would collapse " +
                "every frame onto the pad slot (prompt too short or too many tokens)",
            {frames, tokens}};
}

LuxTtsError LuxTtsError::inferenceFailed(const std::string& stage, const std::string& detail) {
    return {Case::inferenceFailed,
            "LuxTTS inference failed at " + stage + ": " + detail,
            {stage, detail}};
}

LuxTtsError LuxTtsError::notInitialized() {
    // No values are attached, so two of these errors compare equal wherever they were raised.
    return {Case::notInitialized, "LuxTTS is not initialized. Call initialize() first.", {}};
}

}  // namespace sonavex
