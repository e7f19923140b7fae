#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "Platform/Desktop/LanguageRecognition/LanguageRecognizer.h"

namespace platform::language {

// Language data that cannot be loaded. The message names the folder looked in.
class LanguageRecognizerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The recognizer of libexttextcat, which compares a text's character n-grams with the
// fingerprints of about 160 languages. It ranks the languages that come close instead of
// giving probabilities, so: a text it calls unknown or too short has no dominant language and
// no hypotheses; otherwise its first candidate is the dominant language, and each candidate
// counts as equally likely, 1 divided by the number of candidates. Its language names
// ("en--utf8", "zh-CN-utf8") are reported as the codes the names of their fingerprint files
// give ("en", "zh-Hans").
class TextCatLanguageRecognizer final : public LanguageRecognizer {
  public:
    // Loads the fingerprints listed in "fpdb.conf" in `folder`; by default the folder where the
    // library's language data is installed. With `onlyLanguages`, only the fingerprints of those
    // codes are loaded: on short texts the fingerprints of languages the text cannot be in
    // (Scots, say, for dictated English) win often enough to matter. Throws
    // LanguageRecognizerError naming the folder when the list or a fingerprint cannot be read.
    TextCatLanguageRecognizer();
    // The folder where the library's language data is installed.
    static std::filesystem::path defaultDataFolder();
    explicit TextCatLanguageRecognizer(
        const std::filesystem::path& folder,
        const std::optional<std::set<std::string>>& onlyLanguages = std::nullopt);
    ~TextCatLanguageRecognizer() override;

    std::optional<std::string> dominantLanguage(std::string_view text) const override;
    std::vector<LanguageHypothesis> languageHypotheses(std::string_view text,
                                                       std::size_t maximum) const override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::language
