#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishWordSplitter.h"

#include <algorithm>
#include <array>
#include <limits>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::RovizeRudEnglishWordSplitter {

namespace {

namespace text = platform::text;

constexpr std::array<std::string_view, 3> smartApostrophes = {"\u2019", "\u2018", "\u02BC"};
constexpr std::array<std::string_view, 6> knownLeadingApostropheWords = {
    "'cause", "'em", "'til", "'tis", "'twas", "'twere"};

// The user-perceived characters of any text (ill-formed sequences repaired), classified by
// their first scalar.
class UnicodeCharacters {
  public:
    explicit UnicodeCharacters(std::string_view source)
        : text_(text::repairedUTF8(source)), clusters_(text::graphemeClusterViews(text_)) {}
    UnicodeCharacters(const UnicodeCharacters&) = delete;
    UnicodeCharacters& operator=(const UnicodeCharacters&) = delete;

    std::size_t size() const { return clusters_.size(); }
    std::string_view operator[](std::size_t index) const { return clusters_[index]; }
    // Characters `first` up to `end` as one run of the text.
    std::string_view run(std::size_t first, std::size_t end) const {
        const char* start = clusters_[first].data();
        return {start, static_cast<std::size_t>(clusters_[end - 1].data() +
                                                clusters_[end - 1].size() - start)};
    }
    static bool isWhiteSpace(std::string_view character) {
        return text::isWhiteSpace(text::firstScalar(character));
    }
    static bool isLetter(std::string_view character) {
        return text::isLetter(text::firstScalar(character));
    }
    static bool isLetterOrNumber(std::string_view character) {
        const char32_t scalar = text::firstScalar(character);
        return text::isLetter(scalar) || text::hasNumericType(scalar);
    }

  private:
    std::string text_;
    std::vector<std::string_view> clusters_;
};

// The characters of ASCII text: one byte each (a carriage return before a line feed is one
// character with it, but both are white space, which splits alike), classified by the ASCII
// classes, which agree with the Unicode properties there. Nothing goes through ICU.
struct ASCIICharacters {
    std::string_view bytes;

    std::size_t size() const { return bytes.size(); }
    std::string_view operator[](std::size_t index) const { return bytes.substr(index, 1); }
    std::string_view run(std::size_t first, std::size_t end) const {
        return bytes.substr(first, end - first);
    }
    static bool isWhiteSpace(std::string_view character) {
        return text::isASCIIWhiteSpace(character.front());
    }
    static bool isLetter(std::string_view character) {
        return text::isASCIILetter(character.front());
    }
    static bool isLetterOrNumber(std::string_view character) {
        return text::isASCIILetter(character.front()) || text::isASCIIDigit(character.front());
    }
};

// Letters, numbers and "-", which join the word being cut.
template <typename Characters>
bool isWordCharacter(std::string_view character) {
    return (character.size() == 1 && character.front() == '-') ||
           Characters::isLetterOrNumber(character);
}

template <typename Characters>
bool startsKnownLeadingApostropheWord(const Characters& characters, std::size_t position) {
    if (position + 1 >= characters.size() || !Characters::isLetter(characters[position + 1])) {
        return false;
    }
    std::string word = "'";
    for (std::size_t index = position + 1;
         index < characters.size() && Characters::isLetter(characters[index]) && word.size() <= 8;
         ++index) {
        word += characters[index];
    }
    const std::string lowered = text::lowercased(word);
    return std::ranges::find(knownLeadingApostropheWords, lowered) !=
           knownLeadingApostropheWords.end();
}

template <typename Characters>
void visitWords(const Characters& characters, const WordVisitor& visit) {
    // Every character joins the word being cut or ends it, so that word is always the run of
    // characters from `wordStart` up to the current one.
    constexpr std::size_t noWord = std::numeric_limits<std::size_t>::max();
    std::size_t wordStart = noWord;
    const auto flush = [&](std::size_t end) {
        if (wordStart != noWord) {
            visit(characters.run(wordStart, end));
            wordStart = noWord;
        }
    };
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string_view character = characters[index];
        if (Characters::isWhiteSpace(character)) {
            flush(index);
        } else if (character == "'") {
            const bool nextIsAlphanumeric = index + 1 < characters.size() &&
                                            Characters::isLetterOrNumber(characters[index + 1]);
            if (wordStart != noWord && nextIsAlphanumeric) {
                continue;
            }
            if (wordStart != noWord) {
                flush(index);
                visit(character);
            } else if (startsKnownLeadingApostropheWord(characters, index)) {
                wordStart = index;
            } else {
                visit(character);
            }
        } else if (isWordCharacter<Characters>(character)) {
            if (wordStart == noWord) {
                wordStart = index;
            }
            while (index + 1 < characters.size() &&
                   isWordCharacter<Characters>(characters[index + 1])) {
                ++index;
            }
        } else {
            flush(index);
            visit(character);
        }
    }
    flush(characters.size());
}

}  // namespace

std::string normalizeApostrophes(std::string_view source) {
    // Only the first bytes of the smart apostrophes' UTF-8 forms can start one: text without
    // them, found by two fast searches, is already normal.
    if (source.find('\xE2') == std::string_view::npos &&
        source.find('\xCA') == std::string_view::npos) {
        return std::string(source);
    }
    std::string normalized;
    normalized.reserve(source.size());
    std::size_t index = 0;
    while (index < source.size()) {
        // Only the first bytes of the smart apostrophes' UTF-8 forms can start one.
        const std::size_t lead = static_cast<std::size_t>(
            std::find_if(source.begin() + static_cast<std::ptrdiff_t>(index), source.end(),
                         [](char byte) { return byte == '\xE2' || byte == '\xCA'; }) -
            source.begin());
        normalized.append(source, index, lead - index);
        index = lead;
        if (index == source.size()) {
            break;
        }
        const auto smart = std::ranges::find_if(smartApostrophes, [&](std::string_view mark) {
            return source.substr(index).starts_with(mark);
        });
        if (smart != smartApostrophes.end()) {
            normalized += '\'';
            index += smart->size();
        } else {
            normalized += source[index++];
        }
    }
    return normalized;
}

void forEachWord(std::string_view source, const WordVisitor& visit) {
    if (text::isASCII(source)) {
        visitWords(ASCIICharacters{source}, visit);
    } else {
        visitWords(UnicodeCharacters(source), visit);
    }
}

std::vector<std::string> splitWords(std::string_view source) {
    std::vector<std::string> words;
    forEachWord(source, [&](std::string_view word) { words.emplace_back(word); });
    return words;
}

}  // namespace sonavex::RovizeRudEnglishWordSplitter
