/*
 * Builds each error from its case, a sentence for people and the bare values inside that sentence,
 * listed in parameter order with numbers as decimal text. Since equality rests on case and values,
 * a detail that should tell two errors apart must be in the list and not only in the sentence.
 */
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"

namespace sonavex {

StyleTTS2Error StyleTTS2Error::modelFileNotFound(const std::string& fileName) {
    return {Case::modelFileNotFound, "StyleTTS2 model file not found: " + fileName, {fileName}};
}

StyleTTS2Error StyleTTS2Error::corruptedModel(const std::string& fileName,
                                              const std::string& reason) {
    return {Case::corruptedModel,
            "StyleTTS2 model appears corrupted: " + fileName + " (" + reason + ")",
            {fileName, reason}};
}

StyleTTS2Error StyleTTS2Error::downloadFailed(const std::string& reason) {
    return {Case::downloadFailed, "StyleTTS2 download failed: " + reason, {reason}};
}

StyleTTS2Error StyleTTS2Error::unsupportedReferenceAudio(const std::string& reason) {
    return {Case::unsupportedReferenceAudio,
            "StyleTTS2 reference audio could not be loaded: " + reason,
            {reason}};
}

// Both numbers come from the caller: 300 and 256 give "Text produced 300 tokens; StyleTTS2 max
// bucket holds 256."
StyleTTS2Error StyleTTS2Error::textTooLong(std::int64_t tokenCount, std::int64_t bucket) {
    return {Case::textTooLong,
            "Text produced " + std::to_string(tokenCount) + " tokens; StyleTTS2 max bucket holds " +
                std::to_string(bucket) + ".",
            {std::to_string(tokenCount), std::to_string(bucket)}};
}

// The largest bucket is read from the constants and is the same for every such error, so it
// appears in the sentence but not among the values.
StyleTTS2Error StyleTTS2Error::noBucketAvailable(std::int64_t tokenCount) {
    return {Case::noBucketAvailable,
            "No StyleTTS2 token-axis bucket fits " + std::to_string(tokenCount) +
                " tokens (max bucket = " +
                std::to_string(StyleTTS2Constants::bucketTokenSizes.back()) + ").",
            {std::to_string(tokenCount)}};
}

StyleTTS2Error StyleTTS2Error::phonemizationFailed(const std::string& reason) {
    return {Case::phonemizationFailed, "StyleTTS2 phonemization failed: " + reason, {reason}};
}

// The stage is a value as well, so the same reason from two stages gives unequal errors.
StyleTTS2Error StyleTTS2Error::inferenceFailed(const std::string& stage,
                                               const std::string& reason) {
    return {Case::inferenceFailed,
            "StyleTTS2 " + stage + " inference failed: " + reason,
            {stage, reason}};
}

// Shapes arrive as finished text, which lets a caller state a rule such as "[1, n] with n >= 1"
// instead of one exact shape.
StyleTTS2Error StyleTTS2Error::invalidTensorShape(const std::string& tensor,
                                                  const std::string& expected,
                                                  const std::string& actual) {
    return {
        Case::invalidTensorShape,
        "StyleTTS2 " + tensor + " tensor shape mismatch: expected " + expected + ", got " + actual,
        {tensor, expected, actual}};
}

// Carries no values, so any two of these errors are equal.
StyleTTS2Error StyleTTS2Error::notInitialized() {
    return {Case::notInitialized,
            "StyleTTS2 manager has not been initialized. Call initialize() first."};
}

}  // namespace sonavex
