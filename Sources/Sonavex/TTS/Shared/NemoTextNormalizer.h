#pragma once

#include <optional>
#include <string>
#include <string_view>

// The place of a multilingual text normalizer that is not available: it names its languages
// and leaves every text as it is.
namespace sonavex::NemoTextNormalizer {

enum class Language { english, mandarin, japanese, french, spanish, german, hindi };

// "en", "zh", "ja", "fr", "es", "de", "hi".
std::string_view rawValue(Language language);
// The language of exactly one of those codes (case-sensitive); none for anything else.
std::optional<Language> languageFromRawValue(std::string_view raw);

// Always false.
bool isAvailable();

// The text unchanged, for every language.
std::string normalize(std::string_view text, Language language);

}  // namespace sonavex::NemoTextNormalizer
