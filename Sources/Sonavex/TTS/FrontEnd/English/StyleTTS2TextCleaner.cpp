#include "Sonavex/TTS/FrontEnd/English/StyleTTS2TextCleaner.h"

#include <array>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"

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

// Ids of the single-byte characters, the bulk of most inputs, without a normalisation each;
// -1 where a byte is no symbol.
std::array<std::int32_t, 128> buildAsciiIds() {
    std::array<std::int32_t, 128> ids;
    ids.fill(-1);
    for (const auto& [symbol, id] : StyleTTS2TextCleaner::dictionary()) {
        if (symbol.size() == 1 && static_cast<unsigned char>(symbol[0]) < 128)
            ids[static_cast<unsigned char>(symbol[0])] = id;
    }
    return ids;
}

}  // namespace

const std::vector<std::string>& StyleTTS2TextCleaner::symbols() {
    static const std::vector<std::string> list = buildStyleTTS2Symbols();
    return list;
}

const std::unordered_map<std::string, std::int32_t>& StyleTTS2TextCleaner::dictionary() {
    static const std::unordered_map<std::string, std::int32_t> map = [] {
        std::unordered_map<std::string, std::int32_t> built;
        const std::vector<std::string>& list = symbols();
        for (std::size_t i = 0; i < list.size(); ++i)
            built[platform::text::canonicalDecomposition(list[i])] = static_cast<std::int32_t>(i);
        return built;
    }();
    return map;
}

std::vector<std::int32_t> StyleTTS2TextCleaner::encode(std::string_view text, bool prependPad) {
    static const std::array<std::int32_t, 128> asciiIds = buildAsciiIds();
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    std::vector<std::int32_t> ids;
    ids.reserve(characters.size() + (prependPad ? 1 : 0));
    if (prependPad)
        ids.push_back(0);
    const auto& map = dictionary();
    for (const std::string& character : characters) {
        if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 128) {
            if (const std::int32_t id = asciiIds[static_cast<unsigned char>(character[0])]; id >= 0)
                ids.push_back(id);
            continue;
        }
        const auto found = map.find(platform::text::canonicalDecomposition(character));
        if (found != map.end())
            ids.push_back(found->second);
    }
    return ids;
}

}  // namespace sonavex
