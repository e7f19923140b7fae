/*
 * Keeps the code and voice prefixes of every language in one table, from which the case list, the
 * prompt prefix and the voice lookup are derived. A language finds its row by index, a voice name
 * by a scan over the prefixes.
 */
#include "Sonavex/TTS/G2P/MultilingualG2PLanguage.h"

#include <array>

#include "Platform/Text/GraphemeClusters.h"

namespace sonavex {

namespace {

struct LanguageFacts {
    MultilingualG2PLanguage language;
    std::string_view code;
    std::array<std::string_view, 2> voicePrefixes;
};

// Rows must follow the enum's declaration order, because facts() uses the enum value as an
// unchecked index: french is 3 and must land on the "fra" row. A new language needs its row at the
// matching position.
constexpr std::array<LanguageFacts, 9> languageFacts = {{
    {MultilingualG2PLanguage::americanEnglish, "eng-us", {"af", "am"}},
    {MultilingualG2PLanguage::britishEnglish, "eng-uk", {"bf", "bm"}},
    {MultilingualG2PLanguage::spanish, "spa", {"ef", "em"}},
    {MultilingualG2PLanguage::french, "fra", {"ff", "fm"}},
    {MultilingualG2PLanguage::hindi, "hin", {"hf", "hm"}},
    {MultilingualG2PLanguage::italian, "ita", {"if", "im"}},
    {MultilingualG2PLanguage::japanese, "jpn", {"jf", "jm"}},
    {MultilingualG2PLanguage::brazilianPortuguese, "por-bz", {"pf", "pm"}},
    {MultilingualG2PLanguage::mandarinChinese, "cmn", {"zf", "zm"}},
}};

constexpr auto languageCases = casesOf(languageFacts, &LanguageFacts::language);

const LanguageFacts& facts(MultilingualG2PLanguage language) {
    return languageFacts[static_cast<std::size_t>(language)];
}

}  // namespace

template <>
std::span<const MultilingualG2PLanguage> allCases<MultilingualG2PLanguage>() {
    return languageCases;
}

std::string_view toString(MultilingualG2PLanguage language) {
    return facts(language).code;
}

std::string_view charsiuCode(MultilingualG2PLanguage language) {
    return facts(language).code;
}

std::string prefix(MultilingualG2PLanguage language) {
    return "<" + std::string(facts(language).code) + ">: ";
}

std::optional<MultilingualG2PLanguage> fromKokoroVoice(std::string_view voice) {
    const auto characters = platform::text::graphemeClusters(voice);
    if (characters.size() < 2) {
        return std::nullopt;
    }
    // "af_test" gives "af" and so American English. No prefix occurs twice, so the scan order does
    // not affect the result.
    const std::string head = characters[0] + characters[1];
    for (const auto& row : languageFacts) {
        for (const auto voicePrefix : row.voicePrefixes) {
            if (head == voicePrefix) {
                return row.language;
            }
        }
    }
    return std::nullopt;
}

}  // namespace sonavex
