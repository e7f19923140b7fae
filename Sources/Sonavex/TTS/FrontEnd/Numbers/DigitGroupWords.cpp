#include "Sonavex/TTS/FrontEnd/Numbers/DigitGroupWords.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers {

namespace digit_group_words {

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

constexpr auto englishSequenceWords = std::to_array<std::string_view>({
    "version",
    "ver",
    "release",
    "build",
    "section",
    "sec",
    "chapter",
    "clause",
    "paragraph",
    "article",
    "rule",
    "step",
    "figure",
    "fig",
    "table",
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

constexpr auto spanishSequenceWords = std::to_array<std::string_view>({
    "versión",
    "version",
    "ver",
    "sección",
    "capítulo",
    "cláusula",
    "artículo",
    "art",
    "apartado",
    "regla",
    "paso",
    "figura",
    "tabla",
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

constexpr auto frenchSequenceWords = std::to_array<std::string_view>({
    "version",
    "ver",
    "section",
    "chapitre",
    "clause",
    "article",
    "art",
    "paragraphe",
    "règle",
    "étape",
    "figure",
    "tableau",
});

constexpr auto mandarinSequenceWords = std::to_array<std::string_view>({"版本"});

constexpr auto japaneseSequenceWords = std::to_array<std::string_view>({"バージョン"});

// Where the text before the offset ends once the blanks on its line are passed over.
std::size_t endPastBlanks(std::string_view text, std::size_t offset) {
    std::size_t end = offset;
    while (end > 0) {
        const auto before = characterBefore(text, end);
        if (!before || !isAmountBlank(*before)) {
            break;
        }
        end = previousStart(text, end);
    }
    return end;
}

}  // namespace digit_group_words

const DigitGroupWords& englishDigitGroupWords() {
    static const DigitGroupWords words{
        .rangeWordsBefore = digit_group_words::englishRangeWords,
        .sequenceWordsBefore = digit_group_words::englishSequenceWords};
    return words;
}

const DigitGroupWords& spanishDigitGroupWords() {
    static const DigitGroupWords words{
        .rangeWordsBefore = digit_group_words::spanishRangeWords,
        .sequenceWordsBefore = digit_group_words::spanishSequenceWords};
    return words;
}

const DigitGroupWords& frenchDigitGroupWords() {
    static const DigitGroupWords words{
        .rangeWordsBefore = digit_group_words::frenchRangeWords,
        .sequenceWordsBefore = digit_group_words::frenchSequenceWords};
    return words;
}

const DigitGroupWords& mandarinDigitGroupWords() {
    static const DigitGroupWords words{
        .rangeWordsBefore = {}, .sequenceWordsBefore = digit_group_words::mandarinSequenceWords};
    return words;
}

const DigitGroupWords& japaneseDigitGroupWords() {
    static const DigitGroupWords words{
        .rangeWordsBefore = {}, .sequenceWordsBefore = digit_group_words::japaneseSequenceWords};
    return words;
}

bool digitGroupWordBefore(std::string_view text, std::size_t offset,
                          std::span<const std::string_view> words) {
    std::size_t end = digit_group_words::endPastBlanks(text, offset);
    const std::string_view before = text.substr(0, end);
    const bool unspaced = std::ranges::any_of(words, [before](std::string_view word) {
        return !isAlphabetWord(word) && before.ends_with(word);
    });
    if (unspaced) {
        return true;
    }
    if (end > 0 && text[end - 1] == '.') {
        --end;
    }
    const LetterWord word = letterWordBefore(text, end);
    return word.start + word.word.size() == end && listsWord(words, word.word);
}

}  // namespace sonavex::Numbers
