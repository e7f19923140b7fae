#pragma once

#include <mutex>

#include "Platform/Desktop/LanguageRecognition/LanguageRecognizer.h"

namespace platform::language {

// A recognizer for tests that answers what it is told, whatever the text, and remembers each
// text it was asked about.
class SimulatedLanguageRecognizer final : public LanguageRecognizer {
  public:
    // The answers: the dominant language (none by default) and the hypotheses, most likely
    // first (none by default), of which a call returns the first `maximum`.
    void setDominantLanguage(std::optional<std::string> language);
    void setHypotheses(std::vector<LanguageHypothesis> hypotheses);

    // Every text given to either question, in the order asked.
    std::vector<std::string> askedTexts() const;

    std::optional<std::string> dominantLanguage(std::string_view text) const override;
    std::vector<LanguageHypothesis> languageHypotheses(std::string_view text,
                                                       std::size_t maximum) const override;

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> dominant_;
    std::vector<LanguageHypothesis> hypotheses_;
    mutable std::vector<std::string> asked_;
};

}  // namespace platform::language
