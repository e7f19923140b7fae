/*
 * Builds each Chatterbox error from its case, a readable description and the string values it
 * carries. The message and language cases carry one string, which message() hands back. The two
 * counted cases go through one helper that keeps their numbers both as decimal strings and as
 * integers. The counts and budgets come from the caller; nothing here computes or checks them.
 */
#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/TTS/Chatterbox/ChatterboxConstants.h"

namespace sonavex {

namespace {

// The supported codes in ascending order (the set keeps them sorted), joined by ", ".
std::string supportedLanguageList() {
    std::string list;
    for (const auto& code : ChatterboxConstants::supportedLanguages()) {
        if (!list.empty())
            list += ", ";
        list += code;
    }
    return list;
}

// Seconds of audio a budget of speech tokens makes at 25 tokens a second, one decimal.
std::string secondsOfAudio(std::int64_t budget) {
    // Dividing as a double keeps the fraction: 260 tokens make 10.4 seconds, where integer
    // division would give 10.
    return platform::text::fixedDecimal(static_cast<double>(budget) / 25.0, 1);
}

}  // namespace

const std::string& ChatterboxError::message() const {
    // The function returns a reference, so the empty string has to outlive the call.
    static const std::string none;
    const bool isCounted =
        errorCase() == Case::textTooLong || errorCase() == Case::generationTooLong;
    // For a counted case the first value is the token count in decimal, which must not pass for a
    // message.
    return isCounted ? none : firstValue();
}

ChatterboxError ChatterboxError::counted(Case errorCase, const std::string& description,
                                         std::int64_t tokenCount, std::int64_t budget) {
    // The strings go to the base class, whose values decide equality, so errors with different
    // counts differ. The integers are set afterwards because the inherited constructors know
    // nothing of them.
    ChatterboxError error{
        errorCase, description, {std::to_string(tokenCount), std::to_string(budget)}};
    error.tokenCount_ = tokenCount;
    error.budget_ = budget;
    return error;
}

ChatterboxError ChatterboxError::downloadFailed(const std::string& message) {
    return {Case::downloadFailed, "Chatterbox download failed: " + message, {message}};
}

ChatterboxError ChatterboxError::modelNotFound(const std::string& message) {
    return {Case::modelNotFound, "Chatterbox model not found: " + message, {message}};
}

ChatterboxError ChatterboxError::malformedAsset(const std::string& message) {
    return {Case::malformedAsset, "Chatterbox asset is malformed: " + message, {message}};
}

ChatterboxError ChatterboxError::unsupportedLanguage(const std::string& code) {
    // The list is built from the supported set at each call, so a change to that set shows up in
    // the text by itself.
    return {
        Case::unsupportedLanguage,
        "Chatterbox language '" + code + "' is not supported by the Sonavex frontend yet " +
            "(needs language-specific text preprocessing). Supported: " + supportedLanguageList(),
        {code}};
}

ChatterboxError ChatterboxError::textTooLong(std::int64_t tokenCount, std::int64_t budget) {
    return counted(Case::textTooLong,
                   "Text tokenizes to " + std::to_string(tokenCount) +
                       " BPE tokens but the usable budget is " + std::to_string(budget) + " " +
                       "(the prefill window minus the voice's conditioning); split the text",
                   tokenCount, budget);
}

ChatterboxError ChatterboxError::generationTooLong(std::int64_t tokenCount, std::int64_t budget) {
    return counted(Case::generationTooLong,
                   "Generated " + std::to_string(tokenCount) +
                       " speech tokens but the usable budget is " + std::to_string(budget) +
                       " \u2248 " + secondsOfAudio(budget) + " s of audio " +
                       "(the flow bucket minus the voice's prompt tokens); split the text " +
                       "or load ChatterboxNanoOutputCapacity.extended (Nano only)",
                   tokenCount, budget);
}

ChatterboxError ChatterboxError::processingFailed(const std::string& message) {
    return {Case::processingFailed, "Chatterbox synthesis failed: " + message, {message}};
}

}  // namespace sonavex
