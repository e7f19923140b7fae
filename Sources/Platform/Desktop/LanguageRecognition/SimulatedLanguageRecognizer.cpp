/*
 * Gives back preset answers and logs the texts it is asked about. The setters and both questions
 * share one mutex, so answers can be changed while other threads ask. The log is mutable because
 * the questions are const, and both append to it.
 */
#include "Platform/Desktop/LanguageRecognition/SimulatedLanguageRecognizer.h"

namespace platform::language {

void SimulatedLanguageRecognizer::setDominantLanguage(std::optional<std::string> language) {
    std::lock_guard lock(mutex_);
    dominant_ = std::move(language);
}

void SimulatedLanguageRecognizer::setHypotheses(std::vector<LanguageHypothesis> hypotheses) {
    std::lock_guard lock(mutex_);
    hypotheses_ = std::move(hypotheses);
}

std::vector<std::string> SimulatedLanguageRecognizer::askedTexts() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

std::optional<std::string> SimulatedLanguageRecognizer::dominantLanguage(
    std::string_view text) const {
    std::lock_guard lock(mutex_);
    asked_.emplace_back(text);
    return dominant_;
}

std::vector<LanguageHypothesis> SimulatedLanguageRecognizer::languageHypotheses(
    std::string_view text, std::size_t maximum) const {
    std::lock_guard lock(mutex_);
    asked_.emplace_back(text);
    // Clamping keeps the end iterator in range: with two hypotheses and a maximum of five, both
    // are returned. A maximum of 0 gives none, yet the text is still logged.
    const std::size_t count = std::min(maximum, hypotheses_.size());
    return {hypotheses_.begin(), hypotheses_.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace platform::language
