#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

std::vector<std::string> buildStyleTTS2Symbols() {
    std::vector<std::string> symbols{std::string(StyleTTS2TextCleaner::padSymbol)};
    for (const std::string_view part :
         {StyleTTS2TextCleaner::punctuation, StyleTTS2TextCleaner::letters,
          StyleTTS2TextCleaner::ipaLetters}) {
        for (std::string& character : platform::text::graphemeClusters(part))
            symbols.push_back(std::move(character));
    }
    return symbols;
}

// The symbols by position, each in canonical decomposition; a symbol listed again would keep
// its later position.
const PhonemeIdTable<std::int32_t>& styleTTS2Ids() {
    static const auto table = [] {
        std::vector<std::string> decomposed;
        for (const std::string& symbol : StyleTTS2TextCleaner::symbols())
            decomposed.push_back(platform::text::canonicalDecomposition(symbol));
        return PhonemeIdTable<std::int32_t>::fromSymbolList(decomposed);
    }();
    return table;
}

// The id of one character. A character of one scalar that the table holds as that scalar is
// already in canonical decomposition (every key is), so it needs no normalisation; nor does an
// ASCII character the table lacks, which decomposes to itself.
std::optional<std::int32_t> styleTTS2Id(const PhonemeIdTable<std::int32_t>& table,
                                        const std::string& character) {
    if (platform::text::firstScalarLength(character) == character.size()) {
        const char32_t scalar = platform::text::firstScalar(character);
        if (const auto id = table.find(scalar)) {
            return id;
        }
        if (scalar < 0x80) {
            return std::nullopt;
        }
    }
    return table.find(platform::text::canonicalDecomposition(character));
}

}  // namespace

const std::vector<std::string>& StyleTTS2TextCleaner::symbols() {
    static const std::vector<std::string> list = buildStyleTTS2Symbols();
    return list;
}

const PhonemeIdTable<std::int32_t>::Entries& StyleTTS2TextCleaner::dictionary() {
    return styleTTS2Ids().entries();
}

std::vector<std::int32_t> StyleTTS2TextCleaner::encode(std::string_view text, bool prependPad) {
    const PhonemeIdTable<std::int32_t>& table = styleTTS2Ids();
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    std::vector<std::int32_t> ids;
    ids.reserve(characters.size() + (prependPad ? 1 : 0));
    if (prependPad)
        ids.push_back(0);
    for (const std::string& character : characters) {
        if (const auto id = styleTTS2Id(table, character))
            ids.push_back(*id);
    }
    return ids;
}

}  // namespace sonavex
