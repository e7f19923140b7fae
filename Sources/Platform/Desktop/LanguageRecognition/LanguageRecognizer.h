#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::language {

// One language a text may be written in, with how likely the recognizer thinks it is.
struct LanguageHypothesis {
    // A BCP 47 code: "en", "fr", "de", "zh-Hans".
    std::string language;
    // Between 0 and 1.
    double probability = 0;

    friend bool operator==(const LanguageHypothesis&, const LanguageHypothesis&) = default;
};

// Tells which language a text is written in. Implementations are safe to call from several
// threads and never throw for any text, well-formed or not.
class LanguageRecognizer {
  public:
    virtual ~LanguageRecognizer() = default;

    // The language the text is most likely written in, or none when the recognizer cannot
    // tell (too little text, or nothing it knows).
    virtual std::optional<std::string> dominantLanguage(std::string_view text) const = 0;

    // At most `maximum` languages the text may be written in, most likely first; empty when
    // the recognizer cannot tell.
    virtual std::vector<LanguageHypothesis> languageHypotheses(std::string_view text,
                                                               std::size_t maximum) const = 0;
};

}  // namespace platform::language
