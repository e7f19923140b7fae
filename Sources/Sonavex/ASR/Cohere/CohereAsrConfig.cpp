/*
 * Answers every per-language question from one constant table whose rows pair an enumerator with
 * its raw value, English name and tag id. The lookups go through facts(), which uses the
 * enumerator's value as the row index, and promptSequence() takes the tag from there too.
 */
#include "Sonavex/ASR/Cohere/CohereAsrConfig.h"

#include <array>

namespace sonavex {

namespace {

using Language = CohereAsrConfig::Language;
using Tokens = CohereAsrConfig::SpecialTokens;

struct LanguageFacts {
    Language language;
    std::string_view rawValue;
    std::string_view englishName;
    int tokenId;
};

// Rows must keep the declaration order of Language, because facts() indexes by position and never
// compares the language field: german has value 2 and must stay the third row.
constexpr std::array<LanguageFacts, 14> languageFacts = {{
    {Language::english, "en", "English", 62},
    {Language::french, "fr", "French", 69},
    {Language::german, "de", "German", 76},
    {Language::spanish, "es", "Spanish", 169},
    {Language::italian, "it", "Italian", 97},
    {Language::portuguese, "pt", "Portuguese", 149},
    {Language::dutch, "nl", "Dutch", 60},
    {Language::polish, "pl", "Polish", 148},
    {Language::greek, "el", "Greek", 77},
    {Language::arabic, "ar", "Arabic", 28},
    {Language::japanese, "ja", "Japanese", 98},
    {Language::chinese, "zh", "Chinese", 50},
    {Language::vietnamese, "vi", "Vietnamese", 194},
    {Language::korean, "ko", "Korean", 110},
}};

constexpr auto languageCases = casesOf(languageFacts, &LanguageFacts::language);

const LanguageFacts& facts(Language language) {
    return languageFacts[static_cast<std::size_t>(language)];
}

}  // namespace

template <>
std::span<const Language> allCases<Language>() {
    return languageCases;
}

std::string_view toString(Language language) {
    return facts(language).rawValue;
}

std::string_view englishName(Language language) {
    return facts(language).englishName;
}

int tokenId(Language language) {
    return facts(language).tokenId;
}

// German gives 13764, 7, 4, 16, 76, 76, 5, 9, 11, 13. decodeCacheExternal counts on exactly ten
// ids, in its step limit and in lastPromptStep.
std::vector<int> promptSequence(Language language) {
    const int tag = tokenId(language);
    return {Tokens::wordBoundary,
            Tokens::startOfContext,
            Tokens::startToken,
            Tokens::emoUndefined,
            tag,
            tag,
            Tokens::pnc,
            Tokens::noitn,
            Tokens::notimestamp,
            Tokens::nodiarize};
}

}  // namespace sonavex
