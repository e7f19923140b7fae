#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"

#include <string>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Shared/IpaPhonemeSymbols.h"
#include "Sonavex/TTS/Shared/PhonemeIdTable.h"

namespace sonavex::TessaroSymbols {

namespace {

constexpr char32_t tessaroPad = U'_';

// The pad, then every scalar of the punctuation, the Latin letters and the IPA letters.
const std::u32string& tessaroSymbolTable() {
    static const std::u32string table = [] {
        std::u32string scalars(1, tessaroPad);
        for (const std::string_view part :
             {IpaPhonemeSymbols::punctuation, IpaPhonemeSymbols::letters,
              IpaPhonemeSymbols::ipaLetters}) {
            scalars += platform::text::unicodeScalars(part);
        }
        return scalars;
    }();
    return table;
}

// Each scalar's id is its position; a repeated scalar keeps its last one.
const PhonemeIdTable<std::int32_t>& tessaroIds() {
    static const auto table = [] {
        std::vector<std::string> symbols;
        for (const char32_t scalar : tessaroSymbolTable()) {
            symbols.push_back(platform::text::utf8(scalar));
        }
        return PhonemeIdTable<std::int32_t>::fromSymbolList(symbols);
    }();
    return table;
}

}  // namespace

std::span<const char32_t> symbols() {
    return tessaroSymbolTable();
}

std::vector<std::int32_t> sequence(std::string_view text) {
    return tessaroIds().ids(text);
}

std::vector<std::int32_t> intersperse(std::span<const std::int32_t> ids) {
    std::vector<std::int32_t> result(2 * ids.size() + 1, 0);
    for (std::size_t index = 0; index < ids.size(); ++index) {
        result[2 * index + 1] = ids[index];
    }
    return result;
}

}  // namespace sonavex::TessaroSymbols
