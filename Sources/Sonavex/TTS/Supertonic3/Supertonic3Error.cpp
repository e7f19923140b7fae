/*
 * Builds each Supertonic3Error from three parts: its case, the finished message for what(), and
 * the values that tell one failure from another, stored as strings. Equality looks at the case and
 * the values, so a detail left out of the list would let two different failures compare equal.
 */
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"

namespace sonavex {

Supertonic3Error Supertonic3Error::modelFileNotFound(const std::string& fileName) {
    return {Case::modelFileNotFound, "Supertonic3 model file not found: " + fileName, {fileName}};
}

Supertonic3Error Supertonic3Error::corruptedModel(const std::string& fileName,
                                                  const std::string& reason) {
    return {Case::corruptedModel,
            "Supertonic3 model appears corrupted: " + fileName + " (" + reason + ")",
            {fileName, reason}};
}

Supertonic3Error Supertonic3Error::downloadFailed(const std::string& reason) {
    return {Case::downloadFailed, "Supertonic3 download failed: " + reason, {reason}};
}

Supertonic3Error Supertonic3Error::unsupportedLanguage(const std::string& code) {
    std::string available;
    // Reads the same table that isAvailableLanguage searches, so the message lists exactly the
    // accepted codes.
    for (const auto language : Supertonic3Constants::availableLanguages) {
        // The parentheses matter: without them the language would join only the ", " branch, and
        // the first one, "en", would be lost.
        available += (available.empty() ? "" : ", ") + std::string(language);
    }
    // Only the code is a value; the list of languages is the same for each refusal and
    // distinguishes nothing.
    return {Case::unsupportedLanguage,
            "Supertonic3 unsupported language '" + code + "'. Available: " + available,
            {code}};
}

Supertonic3Error Supertonic3Error::voiceStyleLoadFailed(const std::string& path,
                                                        const std::string& reason) {
    return {Case::voiceStyleLoadFailed,
            "Supertonic3 voice style load failed at " + path + ": " + reason,
            {path, reason}};
}

Supertonic3Error Supertonic3Error::voiceStyleShapeMismatch(
    const std::string& key, const std::vector<std::int64_t>& expected,
    const std::vector<std::int64_t>& found) {
    // The values hold the printed shapes, so equality compares their text, not the numbers.
    return {Case::voiceStyleShapeMismatch,
            "Supertonic3 voice style " + key + " shape mismatch: expected " +
                platform::ml::formatShape(expected) + ", got " + platform::ml::formatShape(found),
            {key, platform::ml::formatShape(expected), platform::ml::formatShape(found)}};
}

Supertonic3Error Supertonic3Error::unicodeIndexerLoadFailed(const std::string& reason) {
    return {Case::unicodeIndexerLoadFailed,
            "Supertonic3 unicode_indexer.json load failed: " + reason,
            {reason}};
}

Supertonic3Error Supertonic3Error::configLoadFailed(const std::string& reason) {
    return {Case::configLoadFailed, "Supertonic3 tts.json load failed: " + reason, {reason}};
}

Supertonic3Error Supertonic3Error::textTooLong(std::int64_t length, std::int64_t maximum) {
    // The manager passes the number of scalars after preprocessing and the 128 text ids, so 140
    // scalars give the values "140" and "128".
    return {Case::textTooLong,
            "Supertonic3 input chunk has " + std::to_string(length) +
                " chars; max chunk length is " + std::to_string(maximum) + ".",
            {std::to_string(length), std::to_string(maximum)}};
}

Supertonic3Error Supertonic3Error::inferenceFailed(const std::string& stage,
                                                   const std::string& reason) {
    // The stage is a value of its own, so the same reason in two stages gives two unequal errors.
    return {Case::inferenceFailed,
            "Supertonic3 " + stage + " inference failed: " + reason,
            {stage, reason}};
}

Supertonic3Error Supertonic3Error::invalidTensorShape(const std::string& name,
                                                      const std::string& expected,
                                                      const std::string& got) {
    // Both shapes arrive as text, unlike in voiceStyleShapeMismatch, which lets a caller give a
    // mere length or count where it has no full shape.
    return {Case::invalidTensorShape,
            "Supertonic3 " + name + " tensor shape mismatch: expected " + expected + ", got " + got,
            {name, expected, got}};
}

Supertonic3Error Supertonic3Error::notInitialized() {
    // With no values, any two of these errors are equal.
    return {Case::notInitialized,
            "Supertonic3 manager has not been initialized. Call initialize() first.",
            {}};
}

Supertonic3Error Supertonic3Error::emptyText() {
    return {Case::emptyText, "Supertonic3 received empty text after normalization.", {}};
}

}  // namespace sonavex
