/*
 * Keeps one table of words per language and looks up the word before an offset in whichever table
 * the caller passes. The look-up walks backwards from the offset, over blanks and then one point,
 * to the word itself.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/DigitGroupWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers {

namespace digit_group_words {
namespace {

// Entries are written without their point, since digitGroupWordBefore drops it before comparing.
constexpr auto englishRangeWords = std::to_array<std::string_view>({
    "page",
    "pages",
    "p",
    "pp",
    "pg",
    "pgs",
    "line",
    "lines",
    "between",
});

constexpr auto spanishRangeWords = std::to_array<std::string_view>({
    "página",
    "páginas",
    "pág",
    "págs",
    "p",
    "pp",
    "línea",
    "líneas",
    "entre",
});

constexpr auto frenchRangeWords = std::to_array<std::string_view>({
    "page",
    "pages",
    "p",
    "pp",
    "ligne",
    "lignes",
    "entre",
});

}  // namespace
}  // namespace digit_group_words

const DigitGroupWords& englishDigitGroupWords() {
    // Built on the first call and then shared; its span views a constant array that lasts as long
    // as the program.
    static const DigitGroupWords words{.rangeWordsBefore = digit_group_words::englishRangeWords};
    return words;
}

const DigitGroupWords& spanishDigitGroupWords() {
    static const DigitGroupWords words{.rangeWordsBefore = digit_group_words::spanishRangeWords};
    return words;
}

const DigitGroupWords& frenchDigitGroupWords() {
    static const DigitGroupWords words{.rangeWordsBefore = digit_group_words::frenchRangeWords};
    return words;
}

bool digitGroupWordBefore(std::string_view text, std::size_t offset,
                          std::span<const std::string_view> words) {
    // For "pp. 2345" the offset 4 becomes 3 past the blank and 2 past the point, where "pp" ends.
    std::size_t end = endPastBlanks(text, offset);
    if (end > 0 && text[end - 1] == '.') {
        --end;
    }
    const LetterWord word = letterWordBefore(text, end);
    // The word must end exactly at that place, so one standing further back does not count.
    return word.start + word.word.size() == end && listsWord(words, word.word);
}

}  // namespace sonavex::Numbers
