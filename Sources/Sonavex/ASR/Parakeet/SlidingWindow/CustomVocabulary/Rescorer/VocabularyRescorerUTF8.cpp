#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerUTF8.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

using platform::text::GeneralCategory;

// A text split into user-perceived characters, with the byte offset where each begins.
struct CharacterIndex {
    explicit CharacterIndex(std::string_view input)
        : text(platform::text::repairedUTF8(input)),
          characters(platform::text::graphemeClusters(text)),
          characterAtByte(text.size() + 1, -1) {
        offsets.reserve(characters.size() + 1);
        std::size_t offset = 0;
        for (std::size_t index = 0; index < characters.size(); ++index) {
            offsets.push_back(static_cast<int>(offset));
            characterAtByte[offset] = static_cast<int>(index);
            offset += characters[index].size();
        }
        offsets.push_back(static_cast<int>(offset));
        characterAtByte[offset] = static_cast<int>(characters.size());
    }

    int count() const { return static_cast<int>(characters.size()); }

    std::string text;
    std::vector<std::string> characters;
    // Byte offset of each character, and of the end of the text after the last.
    std::vector<int> offsets;
    // The character that begins at each byte offset (the end counting as one past the last),
    // -1 inside a character.
    std::vector<int> characterAtByte;
};

// A letter (first code point Alphabetic) or a number (first code point of a numeric type).
bool isLetterOrNumber(std::string_view character) {
    const char32_t first = platform::text::unicodeScalars(character).front();
    return platform::text::isAlphabetic(first) || platform::text::hasNumericType(first);
}

bool isCombiningMark(GeneralCategory category) {
    return category == GeneralCategory::nonspacingMark ||
           category == GeneralCategory::spacingMark || category == GeneralCategory::enclosingMark;
}

// The search for the one placement of the words in the text.
class WordAligner {
  public:
    WordAligner(const CharacterIndex& index, const std::vector<std::string>& words)
        : index_(index), words_(words), path_(words.size()) {
        // The first letter or number at or after each position (the count where there is none).
        nextLetterOrNumber_.assign(static_cast<std::size_t>(index.count()) + 1, index.count());
        for (int position = index.count() - 1; position >= 0; --position) {
            nextLetterOrNumber_[static_cast<std::size_t>(position)] =
                isLetterOrNumber(index.characters[static_cast<std::size_t>(position)])
                    ? position
                    : nextLetterOrNumber_[static_cast<std::size_t>(position) + 1];
        }
    }

    // The character range of each word when exactly one placement is complete.
    std::optional<std::vector<IndexRange>> uniquePlacement() {
        if (explore(0, 0) != 1) {
            return std::nullopt;
        }
        return placement_;
    }

  private:
    // Complete placements of words[word...] from character `start`, counting no further than
    // two.
    int explore(std::size_t word, int start) {
        if (word == words_.size()) {
            // Nothing but characters other than letters and numbers may follow the last word.
            if (nextLetterOrNumber_[static_cast<std::size_t>(start)] != index_.count()) {
                return 0;
            }
            if (placement_.empty()) {
                placement_ = path_;
            }
            return 1;
        }
        const std::uint64_t state =
            static_cast<std::uint64_t>(word) * (static_cast<std::uint64_t>(index_.count()) + 1) +
            static_cast<std::uint64_t>(start);
        if (dead_.contains(state)) {
            return 0;
        }
        // Only non-alphanumeric characters may lie before the word: it starts at the latest at
        // the first letter or number.
        const int last =
            std::min(nextLetterOrNumber_[static_cast<std::size_t>(start)], index_.count() - 1);
        int found = 0;
        for (int position = start; position <= last && found < 2; ++position) {
            const auto end = matchEnd(words_[word], position);
            if (!end) {
                continue;
            }
            path_[word] = {position, *end};
            found += explore(word + 1, *end);
        }
        if (found == 0) {
            dead_.insert(state);
        }
        return found;
    }

    // The character after the word when it stands literally at `position` and ends where a
    // character ends.
    std::optional<int> matchEnd(const std::string& word, int position) const {
        const auto byte =
            static_cast<std::size_t>(index_.offsets[static_cast<std::size_t>(position)]);
        if (byte + word.size() > index_.text.size() ||
            index_.text.compare(byte, word.size(), word) != 0) {
            return std::nullopt;
        }
        const int end = index_.characterAtByte[byte + word.size()];
        if (end < 0) {
            return std::nullopt;
        }
        return end;
    }

    const CharacterIndex& index_;
    const std::vector<std::string>& words_;
    std::vector<int> nextLetterOrNumber_;
    std::vector<IndexRange> path_;
    std::vector<IndexRange> placement_;
    std::unordered_set<std::uint64_t> dead_;
};

std::optional<IndexRange> lexicalRange(IndexRange range, const CharacterIndex& index) {
    int lower = range.lowerBound;
    int upper = range.upperBound;
    if (lower < 0 || upper > index.count() || lower >= upper) {
        return std::nullopt;
    }
    const auto character = [&](int position) -> const std::string& {
        return index.characters[static_cast<std::size_t>(position)];
    };
    while (VocabularyRescorerUTF8::contains(VocabularyRescorerUTF8::leadingQuotationWrappers,
                                            character(lower))) {
        if (++lower == upper) {
            return std::nullopt;
        }
    }
    for (;;) {
        const std::string& last = character(upper - 1);
        if (!VocabularyRescorerUTF8::contains(VocabularyRescorerUTF8::trailingQuotationWrappers,
                                              last) &&
            !VocabularyRescorerUTF8::contains(VocabularyRescorerUTF8::trailingSentencePunctuation,
                                              last)) {
            break;
        }
        if (lower >= upper - 1) {
            return std::nullopt;
        }
        --upper;
    }
    if (!VocabularyRescorerUTF8::isSafeLexicalBoundary(character(lower)) ||
        !VocabularyRescorerUTF8::isSafeLexicalBoundary(character(upper - 1))) {
        return std::nullopt;
    }
    return IndexRange{index.offsets[static_cast<std::size_t>(lower)],
                      index.offsets[static_cast<std::size_t>(upper)]};
}

}  // namespace

std::optional<char32_t> VocabularyRescorerUTF8::singleScalar(std::string_view character) {
    const std::u32string scalars = platform::text::unicodeScalars(character);
    if (scalars.size() != 1) {
        return std::nullopt;
    }
    return scalars.front();
}

std::optional<std::string> VocabularyRescorerUTF8::substring(std::string_view text,
                                                             IndexRange utf8Range) {
    const CharacterIndex index(text);
    const int size = static_cast<int>(index.text.size());
    if (utf8Range.lowerBound < 0 || utf8Range.upperBound < utf8Range.lowerBound ||
        utf8Range.upperBound > size ||
        index.characterAtByte[static_cast<std::size_t>(utf8Range.lowerBound)] < 0 ||
        index.characterAtByte[static_cast<std::size_t>(utf8Range.upperBound)] < 0) {
        return std::nullopt;
    }
    return index.text.substr(static_cast<std::size_t>(utf8Range.lowerBound),
                             static_cast<std::size_t>(utf8Range.count()));
}

bool VocabularyRescorerUTF8::isSafeLexicalBoundary(std::string_view character) {
    if (character.empty()) {
        return false;
    }
    if (isLetterOrNumber(character) || contains(technicalPunctuation, character)) {
        return true;
    }
    // Math and currency symbols, possibly with combining marks, stand for themselves in a
    // word ("+", "€"); anything else (punctuation, other symbols, spaces) ends it.
    bool symbol = false;
    for (const char32_t scalar : platform::text::unicodeScalars(character)) {
        const GeneralCategory category = platform::text::generalCategory(scalar);
        if (isCombiningMark(category)) {
            continue;
        }
        if (category == GeneralCategory::mathSymbol ||
            category == GeneralCategory::currencySymbol) {
            symbol = true;
            continue;
        }
        return false;
    }
    return symbol;
}

std::optional<IndexRange> VocabularyRescorerUTF8::lexicalUTF8Range(IndexRange characterRange,
                                                                   std::string_view text) {
    return lexicalRange(characterRange, CharacterIndex(text));
}

std::vector<std::optional<IndexRange>> VocabularyRescorerUTF8::alignBaseWordsToUTF8Ranges(
    std::string_view baseText, const std::vector<std::string>& baseWords) {
    std::vector<std::optional<IndexRange>> ranges(baseWords.size());
    if (baseWords.empty() || std::any_of(baseWords.begin(), baseWords.end(),
                                         [](const std::string& word) { return word.empty(); })) {
        return ranges;
    }
    const CharacterIndex index(baseText);
    const auto placement = WordAligner(index, baseWords).uniquePlacement();
    if (!placement) {
        return ranges;
    }
    for (std::size_t word = 0; word < baseWords.size(); ++word) {
        ranges[word] = lexicalRange((*placement)[word], index);
    }
    return ranges;
}

}  // namespace sonavex
