/*
 * Keeps the facts of each language pack in one table, from which the case list, folder names and
 * layer counts are all read. A lookup uses the enum value as the row index, without a search.
 */
#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

#include <array>

namespace sonavex {

namespace {

struct LanguageFacts {
    PocketTtsLanguage language;
    std::string_view rawValue;
    int transformerLayers;
};

// Rows must stand in the enum's declaration order. german24L has value 3, so it reads row 3 and
// gets "german_24l" and 24 layers; a swapped row would silently give another pack's facts.
constexpr std::array<LanguageFacts, 10> languageFacts = {{
    {PocketTtsLanguage::english, "english", 6},
    {PocketTtsLanguage::french24L, "french_24l", 24},
    {PocketTtsLanguage::german, "german", 6},
    {PocketTtsLanguage::german24L, "german_24l", 24},
    {PocketTtsLanguage::italian, "italian", 6},
    {PocketTtsLanguage::italian24L, "italian_24l", 24},
    {PocketTtsLanguage::portuguese, "portuguese", 6},
    {PocketTtsLanguage::portuguese24L, "portuguese_24l", 24},
    {PocketTtsLanguage::spanish, "spanish", 6},
    {PocketTtsLanguage::spanish24L, "spanish_24l", 24},
}};

constexpr auto languages = casesOf(languageFacts, &LanguageFacts::language);

const LanguageFacts& factsOf(PocketTtsLanguage language) {
    return languageFacts[static_cast<std::size_t>(language)];
}

}  // namespace

template <>
std::span<const PocketTtsLanguage> allCases<PocketTtsLanguage>() {
    return languages;
}

std::string_view toString(PocketTtsLanguage language) {
    return factsOf(language).rawValue;
}

// For french24L this gives "v2.1/french_24l".
std::string repoSubdirectory(PocketTtsLanguage language) {
    return "v2.1/" + std::string(toString(language));
}

int transformerLayers(PocketTtsLanguage language) {
    return factsOf(language).transformerLayers;
}

}  // namespace sonavex
