#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

#include <algorithm>

#include "Platform/Text/ASCIICharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace table_words {
namespace {

// Whether one of the holding words stands around the word at the offset.
bool heldAt(std::string_view text, std::size_t offset, std::string_view word,
            std::span<const std::string_view> holding) {
    return std::ranges::any_of(holding, [&](std::string_view longer) {
        const std::size_t inside = longer.find(word);
        return inside != std::string_view::npos && inside <= offset &&
               text.substr(offset - inside).starts_with(longer);
    });
}

}  // namespace
}  // namespace table_words

bool listsWord(std::span<const std::string_view> list, std::string_view word) {
    return std::ranges::any_of(
        list, [word](std::string_view listed) { return equalsInLowerCase(word, listed); });
}

bool isAlphabetWord(std::string_view word) {
    return !word.empty() && isAlphabetLetter(characterAt(word, 0).scalar);
}

std::optional<std::string_view> unspacedWordAt(std::string_view text, std::size_t offset,
                                               std::span<const std::string_view> list,
                                               std::span<const std::string_view> holding) {
    const std::string_view rest = text.substr(offset);
    for (const std::string_view word : list) {
        if (!isAlphabetWord(word) && rest.starts_with(word) &&
            !table_words::heldAt(text, offset, word, holding)) {
            return word;
        }
    }
    return std::nullopt;
}

bool startsWithAny(std::string_view text, std::span<const std::string_view> words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.starts_with(word); });
}

SortedWords::SortedWords(std::span<const std::string_view> words)
    : sorted_(words.begin(), words.end()) {
    std::ranges::sort(sorted_);
}

bool SortedWords::startsAny(std::string_view text) const {
    // A word the text starts with sorts at or before the text. The last word at or before it
    // either is one, or shares with the text a shorter start, before which any such word must
    // sort too: the search is narrowed to that start, shorter each time.
    std::string_view start = text;
    for (;;) {
        auto word = std::ranges::upper_bound(sorted_, start);
        if (word == sorted_.begin()) {
            return false;
        }
        --word;
        if (start.starts_with(*word)) {
            return true;
        }
        const auto shared = std::ranges::mismatch(*word, start).in2;
        start = start.substr(0, static_cast<std::size_t>(shared - start.begin()));
    }
}

bool endsWithAny(std::string_view text, std::span<const std::string_view> words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.ends_with(word); });
}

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

LetterWord letterWordBefore(std::string_view text, std::size_t offset) {
    const std::size_t end = endPastBlanks(text, offset);
    std::size_t start = end;
    while (start > 0) {
        // ASCII letters, most of a word before a number, are told by their byte.
        if (platform::text::isASCIILetter(text[start - 1])) {
            --start;
            continue;
        }
        const auto before = characterBefore(text, start);
        if (!before || !isAlphabetLetter(*before)) {
            break;
        }
        start = previousStart(text, start);
    }
    return {text.substr(start, end - start), start};
}

bool opensSentence(std::string_view text, std::size_t offset) {
    const std::size_t end = endPastBlanks(text, offset);
    const auto before = characterBefore(text, end);
    return !before || isLineBreak(*before) || *before == U'.' || *before == U'!' ||
           *before == U'?' || *before == U'¡' || *before == U'¿';
}

}  // namespace sonavex::Numbers
