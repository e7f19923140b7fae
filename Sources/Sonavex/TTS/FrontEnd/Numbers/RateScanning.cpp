#include "Sonavex/TTS/FrontEnd/Numbers/RateScanning.h"

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"

namespace sonavex::Numbers {

namespace rate_scanning {
namespace {

constexpr std::string_view fullWidthSlash = "\xEF\xBC\x8F";

// The most bytes a noun counted between a number and a slash takes ("kilometers", "公里",
// "人民币"), and the most characters of a script written without blanks.
constexpr std::size_t longestCountedNoun = 24;
constexpr std::size_t longestUnspacedNoun = 4;

// The length of the slash at the offset, ASCII or full-width; 0 for anything else.
std::size_t slashLengthAt(std::string_view text, std::size_t offset) {
    if (offset < text.size() && text[offset] == '/') {
        return 1;
    }
    return text.substr(offset).starts_with(fullWidthSlash) ? fullWidthSlash.size() : 0;
}

// Whether the amount counts: not a code, a year, a date, a power or a Roman numeral, nor a number
// drawn as a look-alike.
bool counts(const Amount& amount) {
    return !amount.code && !amount.twoDigitYear && !amount.markedDate && !amount.power &&
           !amount.romanNumeral && !amount.elidedCentury &&
           amount.quantity.style == NumeralStyle::plain;
}

// Where the noun a number counts ends, from the offset right after the number: a word of an
// alphabet after one blank ("60 words/minute"), or a few ideographs or kana right after it
// ("8元/斤", "100公里/小时"); the offset itself where neither stands there.
std::size_t countedNounEnd(const ScannedText& text, std::size_t offset) {
    const std::size_t blank = text.blankLengthAt(offset);
    std::size_t end = offset + blank;
    std::size_t characters = 0;
    for (Character next = text.at(end);; next = text.at(end)) {
        const bool letter = blank > 0 && isAlphabetLetter(next.scalar);
        const bool unspaced = blank == 0 && isIdeographOrKana(next.scalar);
        if ((!letter && !unspaced) || end - offset > longestCountedNoun ||
            (unspaced && characters == longestUnspacedNoun)) {
            break;
        }
        end += next.length;
        ++characters;
    }
    return characters == 0 ? offset : end;
}

}  // namespace
}  // namespace rate_scanning

std::optional<Rate> rateAfter(const ScannedText& text, const Amount& amount, std::size_t end) {
    using namespace rate_scanning;
    const RateWords* words = text.writing().rateWords;
    const std::string_view view = text.view();
    // Most amounts have no slash after them, nor after the word that follows them; a full-width
    // one follows only a number that ideographs or kana follow.
    const std::string_view ahead = view.substr(end, longestCountedNoun + 2);
    const bool unspaced = !ahead.empty() && static_cast<unsigned char>(ahead.front()) >= 0x80;
    if (words == nullptr || (ahead.find('/') == std::string_view::npos &&
                             (!unspaced || ahead.find(fullWidthSlash) == std::string_view::npos))) {
        return std::nullopt;
    }
    if (!counts(amount)) {
        return std::nullopt;
    }
    std::size_t slash = end;
    if (slashLengthAt(view, slash) == 0) {
        slash = countedNounEnd(text, end);
    }
    const std::size_t slashLength = slashLengthAt(view, slash);
    if (slashLength == 0) {
        return std::nullopt;
    }
    const std::size_t unitStart = slash + slashLength;
    const RateWord* unit = rateWordAtStartOf(*words, view.substr(unitStart));
    if (unit == nullptr) {
        return std::nullopt;
    }
    // A unit that a further slash parts from another ("/person/night") is left as written.
    const std::size_t unitEnd = unitStart + unit->written.size();
    if (slashLengthAt(view, unitEnd) > 0) {
        return std::nullopt;
    }
    return Rate{.unit = unit, .slash = slash, .end = unitEnd};
}

}  // namespace sonavex::Numbers
