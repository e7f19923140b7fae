/*
 * Finds currency marks made of letters and returns the currency with the byte span the mark
 * covers. Two lookups share one table: one starts at a dollar sign and walks back over capitals,
 * the other starts at the letters and walks forward to the sign. The third knows only the złoty's
 * letters and needs no table.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/CurrencyLetters.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace currency_letters {
namespace {

struct LettersEntry {
    std::string_view letters;
    Currency currency;
};

// An entry longer than longestLetters would never be found, so that constant has to grow with the
// table.
constexpr auto lettersBeforeDollarSign = std::to_array<LettersEntry>({
    {"US", Currency::usDollar},
    {"A", Currency::australianDollar},
    {"AU", Currency::australianDollar},
    {"C", Currency::canadianDollar},
    {"CA", Currency::canadianDollar},
    {"NZ", Currency::newZealandDollar},
    {"HK", Currency::hongKongDollar},
    {"S", Currency::singaporeDollar},
    {"NT", Currency::taiwanDollar},
    {"MX", Currency::mexicanPeso},
    {"R", Currency::brazilianReal},
});

// The longest letters of the table.
constexpr std::size_t longestLetters = 2;

bool isCapital(char byte) {
    return byte >= 'A' && byte <= 'Z';
}

const LettersEntry* entryOf(std::string_view letters) {
    const auto* found = std::ranges::find(lettersBeforeDollarSign, letters, &LettersEntry::letters);
    return found == lettersBeforeDollarSign.end() ? nullptr : found;
}

}  // namespace
}  // namespace currency_letters

std::optional<LetteredCurrency> letteredCurrencyBefore(std::string_view text, std::size_t dollar) {
    using namespace currency_letters;
    if (dollar >= text.size() || text[dollar] != '$') {
        return std::nullopt;
    }
    std::size_t start = dollar;
    // Takes up to one letter more than the table holds, so that "BUS$" is seen as three letters
    // and turned down below, not cut to "US".
    while (start > 0 && dollar - start <= longestLetters && isCapital(text[start - 1])) {
        --start;
    }
    // A small letter, a digit or another dollar sign before the capitals turns them down too; the
    // start of the text does not.
    const auto before = characterBefore(text, start);
    if (start == dollar || dollar - start > longestLetters ||
        (before && (isAlphabetLetter(*before) || digitValue(*before) || *before == U'$'))) {
        return std::nullopt;
    }
    const LettersEntry* entry = entryOf(text.substr(start, dollar - start));
    if (entry == nullptr) {
        return std::nullopt;
    }
    return LetteredCurrency{.currency = entry->currency, .start = start, .end = dollar + 1};
}

std::optional<LetteredCurrency> letteredCurrencyAt(std::string_view text, std::size_t offset) {
    using namespace currency_letters;
    std::size_t dollar = offset;
    while (dollar < text.size() && dollar - offset < longestLetters && isCapital(text[dollar])) {
        ++dollar;
    }
    if (dollar == offset || dollar >= text.size() || text[dollar] != '$') {
        return std::nullopt;
    }
    // The end of the text counts as a blank, so "500 US$" passes, while in "US$5" the digit shows
    // that the sign belongs to the amount after it.
    const auto after = dollar + 1 < text.size() ? characterAt(text, dollar + 1).scalar : U' ';
    if (isAlphabetLetter(after) || digitValue(after)) {
        return std::nullopt;
    }
    const LettersEntry* entry = entryOf(text.substr(offset, dollar - offset));
    if (entry == nullptr) {
        return std::nullopt;
    }
    return LetteredCurrency{.currency = entry->currency, .start = offset, .end = dollar + 1};
}

std::optional<LetteredCurrency> currencySignLettersAt(std::string_view text, std::size_t offset) {
    constexpr std::string_view zloty = "zł";
    // The offset may equal the text's size but not pass it, or substr throws.
    if (!text.substr(offset).starts_with(zloty)) {
        return std::nullopt;
    }
    const std::size_t end = offset + zloty.size();
    const auto after = end < text.size() ? characterAt(text, end).scalar : U' ';
    if (isAlphabetLetter(after) || digitValue(after)) {
        return std::nullopt;
    }
    return LetteredCurrency{.currency = Currency::zloty, .start = offset, .end = end};
}

}  // namespace sonavex::Numbers
