/*
 * Maps seven languages to their two-letter codes and back through one table, while normalization
 * just hands back a copy of its input.
 */
#include "Sonavex/TTS/Shared/NemoTextNormalizer.h"

#include <array>
#include <utility>

namespace sonavex::NemoTextNormalizer {

namespace {

// Both lookups scan this table, so a new enumerator needs a row here and a larger array size.
constexpr std::array<std::pair<Language, std::string_view>, 7> rawValues = {{
    {Language::english, "en"},
    {Language::mandarin, "zh"},
    {Language::japanese, "ja"},
    {Language::french, "fr"},
    {Language::spanish, "es"},
    {Language::german, "de"},
    {Language::hindi, "hi"},
}};

}  // namespace

std::string_view rawValue(Language language) {
    for (const auto& [candidate, raw] : rawValues) {
        if (candidate == language) {
            return raw;
        }
    }
    // Reached only by a value without a row in the table.
    return {};
}

std::optional<Language> languageFromRawValue(std::string_view raw) {
    for (const auto& [language, candidate] : rawValues) {
        if (candidate == raw) {
            return language;
        }
    }
    return std::nullopt;
}

bool isAvailable() {
    return false;
}

std::string normalize(std::string_view text, Language /*language*/) {
    return std::string(text);
}

}  // namespace sonavex::NemoTextNormalizer
