#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralScanning.h"

#include <algorithm>
#include <array>
#include <string>

#include "Platform/Text/CaseMapping.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace roman_numeral_scanning {

// The longest numeral read, "XXXVIII".
constexpr std::size_t longestNumeral = 7;
// Longer words are no names or words that tell what a numeral stands for; the bound keeps each
// look back constant.
constexpr std::size_t longestWordBytes = 32;

constexpr std::array<std::string_view, 10> units = {"",  "I",  "II",  "III",  "IV",
                                                    "V", "VI", "VII", "VIII", "IX"};

bool isNumeralCapital(char byte) {
    return byte == 'I' || byte == 'V' || byte == 'X';
}

// The word that ends one blank before the offset, as written; none when no word ends there or
// it is too long to be one.
std::optional<std::string_view> wordBefore(const ScannedText& text, std::size_t offset) {
    const std::string_view view = text.view();
    if (offset == 0) {
        return std::nullopt;
    }
    const std::size_t blank = previousStart(view, offset);
    if (!isAmountBlank(characterAt(view, blank).scalar)) {
        return std::nullopt;
    }
    std::size_t start = blank;
    while (start > 0 && blank - start <= longestWordBytes) {
        const std::size_t previous = previousStart(view, start);
        if (!isAlphabetLetter(characterAt(view, previous).scalar)) {
            break;
        }
        start = previous;
    }
    if (start == blank || blank - start > longestWordBytes) {
        return std::nullopt;
    }
    return view.substr(start, blank - start);
}

bool startsWithCapital(std::string_view word) {
    return word.front() >= 'A' && word.front() <= 'Z';
}

bool holds(std::span<const std::string_view> words, std::string_view word) {
    return std::ranges::find(words, word) != words.end();
}

// What the numeral from `start` stands for, by the words around it: the name or word before it,
// or, with an ordinal ending that ends at `end`, a name before it or a century word after it.
std::optional<RomanNumeral> useOf(const ScannedText& text, std::size_t start, std::size_t end,
                                  bool loneI, bool ordinalEnding, const RomanNumeralWords& words) {
    constexpr RomanNumeral numbering{.use = RomanNumeralUse::numbering};
    constexpr RomanNumeral century{.use = RomanNumeralUse::century};
    const auto before = wordBefore(text, start);
    // The English pronoun is a numeral only after a numbering word written with a capital.
    if (loneI && words.loneIIsWord) {
        if (!before || !startsWithCapital(*before) || ordinalEnding) {
            return std::nullopt;
        }
        return holds(words.numberingWords, platform::text::lowercased(*before))
                   ? std::optional(numbering)
                   : std::nullopt;
    }
    if (before) {
        const auto name = std::ranges::find(words.regnalNames, *before, &RegnalName::name);
        if (name != words.regnalNames.end()) {
            return RomanNumeral{.use = RomanNumeralUse::regnal, .feminine = name->feminine};
        }
    }
    if (ordinalEnding) {
        const WordAfterNumber after = wordAfterNumber(text.view(), end);
        const bool centuryAfter =
            after.kind == WordAfterNumber::Kind::word && !after.glued(end) &&
            holds(words.centuryWordsAfter, platform::text::lowercased(after.word));
        return centuryAfter ? std::optional(century) : std::nullopt;
    }
    if (!before) {
        return std::nullopt;
    }
    const std::string lower = platform::text::lowercased(*before);
    if (holds(words.centuryWordsBefore, lower)) {
        return century;
    }
    return holds(words.numberingWords, lower) ? std::optional(numbering) : std::nullopt;
}

}  // namespace roman_numeral_scanning

std::optional<int> romanNumeralValue(std::string_view letters) {
    using roman_numeral_scanning::units;
    std::size_t tens = 0;
    while (tens < letters.size() && tens < 3 && letters[tens] == 'X') {
        ++tens;
    }
    const auto* found = std::ranges::find(units, letters.substr(tens));
    const int value = static_cast<int>(10 * tens) + static_cast<int>(found - units.begin());
    if (found == units.end() || value == 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<NumberForm> romanNumeralAt(const ScannedText& text, std::size_t offset) {
    using namespace roman_numeral_scanning;
    const RomanNumeralWords* words = text.writing().romanNumerals;
    if (words == nullptr || !opensNumberAfter(text.before(offset))) {
        return std::nullopt;
    }
    const std::string_view view = text.view();
    std::size_t end = offset;
    while (end < view.size() && end - offset <= longestNumeral && isNumeralCapital(view[end])) {
        ++end;
    }
    const std::string_view letters = view.substr(offset, end - offset);
    const auto value = romanNumeralValue(letters);
    if (!value) {
        return std::nullopt;
    }
    std::size_t endingEnd = end;
    for (Character next = text.at(endingEnd); isAlphabetLetter(next.scalar);
         next = text.at(endingEnd)) {
        endingEnd += next.length;
    }
    const std::string_view ending = view.substr(end, endingEnd - end);
    if ((!ending.empty() &&
         (words->isOrdinalEnding == nullptr || !words->isOrdinalEnding(ending))) ||
        text.hasDigitAt(endingEnd)) {
        return std::nullopt;
    }
    // One capital with a point after it is a name's initial ("John V. Smith", «Juan I. Pérez»).
    if (letters.size() == 1 && ending.empty() && text.scalarAt(end) == U'.') {
        return std::nullopt;
    }
    const auto use = useOf(text, offset, endingEnd, letters == "I", !ending.empty(), *words);
    if (!use) {
        return std::nullopt;
    }
    Amount amount;
    amount.quantity.whole = std::to_string(*value);
    amount.quantity.style = NumeralStyle::roman;
    amount.suffix = ending;
    amount.romanNumeral = use;
    return formOf(offset, end, std::move(amount));
}

}  // namespace sonavex::Numbers
