#include "Sonavex/TTS/Supertonic3/Pipeline/Preprocess/Supertonic3TextChunker.h"

#include <algorithm>
#include <array>

#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::Supertonic3TextChunker {

namespace {

// Abbreviations whose full stop ends no sentence, compared as plain suffixes.
constexpr std::array<std::string_view, 21> supertonic3Abbreviations{
    "Dr.",   "Mr.",  "Mrs.", "Ms.", "Prof.", "Sr.",  "Jr.", "St.",  "Ave.", "Rd.",  "Blvd.",
    "Dept.", "Inc.", "Ltd.", "Co.", "Corp.", "etc.", "vs.", "i.e.", "e.g.", "Ph.D."};

// The bytes of the UTF-8 sequence a lead byte starts (1 for a stray byte).
std::size_t supertonic3SequenceLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The end of the white-space run starting at `position`; `position` itself when there is none.
std::size_t endOfSupertonic3WhiteSpace(std::string_view text, std::size_t position) {
    while (position < text.size()) {
        const auto lead = static_cast<unsigned char>(text[position]);
        if (lead < 0x80) {
            if (lead != ' ' && (lead < '\t' || lead > '\r')) {
                return position;
            }
            ++position;
            continue;
        }
        const std::size_t length =
            std::min(supertonic3SequenceLength(lead), text.size() - position);
        if (!platform::text::isWhiteSpace(
                platform::text::firstScalar(text.substr(position, length)))) {
            return position;
        }
        position += length;
    }
    return position;
}

// Calls `take` with each paragraph of well-formed text, in order: the pieces between the
// paragraph breaks, a break being a line feed, white space and a line feed ("\n\s*\n"), found
// from the start of the text and each as long as it can be, so that it runs to the last line
// feed of the white space after its first.
template <typename Take>
void forEachSupertonic3Paragraph(std::string_view text, Take take) {
    std::size_t start = 0;
    std::size_t lineFeed = text.find('\n');
    while (lineFeed != std::string_view::npos) {
        const std::size_t whiteSpaceEnd = endOfSupertonic3WhiteSpace(text, lineFeed + 1);
        const std::size_t lastLineFeed = text.rfind('\n', whiteSpaceEnd - 1);
        if (lastLineFeed == lineFeed) {
            // No second line feed before the next character that is not white space.
            lineFeed = text.find('\n', whiteSpaceEnd);
            continue;
        }
        take(text.substr(start, lineFeed - start));
        start = lastLineFeed + 1;
        lineFeed = text.find('\n', start);
    }
    take(text.substr(start));
}

// Well-formed text without white space and line breaks at either end, as a view of it.
std::string_view trimmedSupertonic3View(std::string_view text) {
    text.remove_prefix(endOfSupertonic3WhiteSpace(text, 0));
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (endOfSupertonic3WhiteSpace(text, start) == start) {
            return text;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// The text without the spaces and tabs at its end, read backwards so that a long text costs
// only its trailing run.
std::string_view withoutTrailingSupertonic3Spaces(std::string_view text) {
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (!platform::text::trimmingSpacesAndTabs(text.substr(start)).empty()) {
            return text;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// Whether the candidate, trimmed of spaces and tabs, followed by the mark ends in an
// abbreviation.
bool endsInSupertonic3Abbreviation(std::string_view candidate, char mark) {
    const std::string_view trimmed = withoutTrailingSupertonic3Spaces(candidate);
    return std::ranges::any_of(supertonic3Abbreviations, [&](std::string_view abbreviation) {
        return abbreviation.back() == mark &&
               trimmed.ends_with(abbreviation.substr(0, abbreviation.size() - 1));
    });
}

// The greedy scheme the three packers share: pieces joined while they fit, counted in
// characters as the sum of the pieces' and joiners' lengths.
class Supertonic3GreedyPacker {
  public:
    Supertonic3GreedyPacker(int maxLen, std::string_view joiner, std::vector<std::string>& chunks)
        : maxLen_(maxLen),
          joiner_(joiner),
          joinerLength_(characterCount(joiner)),
          chunks_(chunks) {}

    void add(std::string_view piece, int length) {
        if (!current_.empty() &&
            static_cast<long long>(currentLength_) + joinerLength_ + length > maxLen_) {
            chunks_.push_back(std::move(current_));
            current_.assign(piece);
            currentLength_ = length;
        } else if (current_.empty()) {
            current_.assign(piece);
            currentLength_ = length;
        } else {
            current_.append(joiner_).append(piece);
            currentLength_ += joinerLength_ + length;
        }
    }

    void flush() {
        // The pieces come trimmed, so the current chunk is.
        if (!current_.empty()) {
            chunks_.push_back(std::move(current_));
        }
        current_.clear();
        currentLength_ = 0;
    }

  private:
    int maxLen_;
    std::string_view joiner_;
    int joinerLength_;
    std::vector<std::string>& chunks_;
    std::string current_;
    int currentLength_ = 0;
};

}  // namespace

int characterCount(std::string_view text) {
    if (platform::text::isASCII(text)) {
        // Every byte is a character but the line feed of "\r\n".
        std::size_t pairs = 0;
        for (std::size_t found = text.find("\r\n"); found != std::string_view::npos;
             found = text.find("\r\n", found + 2)) {
            ++pairs;
        }
        return static_cast<int>(text.size() - pairs);
    }
    return static_cast<int>(platform::text::graphemeClusterViews(text).size());
}

namespace {

// The sentences of well-formed text as views of it (see splitSentences).
std::vector<std::string_view> supertonic3SentenceViews(std::string_view text) {
    std::vector<std::string_view> sentences;
    std::size_t start = 0;
    // Each ".", "!" or "?" followed by white space ends a sentence with that white space, the
    // search going on after it.
    std::size_t mark = text.find_first_of(".!?");
    while (mark != std::string_view::npos) {
        const std::size_t end = endOfSupertonic3WhiteSpace(text, mark + 1);
        if (end == mark + 1) {
            mark = text.find_first_of(".!?", mark + 1);
            continue;
        }
        if (!endsInSupertonic3Abbreviation(text.substr(start, mark - start), text[mark])) {
            sentences.push_back(text.substr(start, end - start));
            start = end;
        }
        mark = text.find_first_of(".!?", end);
    }
    if (start < text.size()) {
        sentences.push_back(text.substr(start));
    }
    if (sentences.empty()) {
        sentences.push_back(text);
    }
    return sentences;
}

// Whether the scalar ending just before `position` and the one starting at it are decimal
// digits of any script.
bool betweenSupertonic3Digits(std::string_view text, std::size_t before, std::size_t after) {
    if (before == 0 || after >= text.size()) {
        return false;
    }
    std::size_t start = before - 1;
    while (start > 0 && before - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const auto digitAt = [&](std::size_t at) {
        return platform::text::decimalDigitValue(platform::text::firstScalar(text.substr(at)))
            .has_value();
    };
    return digitAt(after) && digitAt(start);
}

// The parts of the text between its commas, the commas dropped, save a comma between two digits
// ("1,250,000"), which belongs to its number and stays in its part: a number is never cut.
// Empty parts are dropped; the parts view the text.
std::vector<std::string_view> supertonic3CommaParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string_view::npos;
         comma = text.find(',', comma + 1)) {
        if (betweenSupertonic3Digits(text, comma, comma + 1)) {
            continue;
        }
        if (comma > start) {
            parts.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    if (start < text.size()) {
        parts.push_back(text.substr(start));
    }
    return parts;
}

}  // namespace

std::vector<std::string> splitSentences(std::string_view text) {
    const auto views = supertonic3SentenceViews(text);
    return {views.begin(), views.end()};
}

void packWords(std::string_view text, int maxLen, std::vector<std::string>& chunks) {
    Supertonic3GreedyPacker packer(maxLen, " ", chunks);
    const auto characters = platform::text::graphemeClusterViews(text);
    std::size_t wordStart = 0;
    int wordLength = 0;
    const auto endWord = [&](std::size_t end) {
        if (wordLength > 0) {
            packer.add(text.substr(wordStart, end - wordStart), wordLength);
        }
        wordLength = 0;
    };
    for (const std::string_view character : characters) {
        const auto offset = static_cast<std::size_t>(character.data() - text.data());
        if (platform::text::isWhiteSpace(platform::text::firstScalar(character))) {
            endWord(offset);
            continue;
        }
        if (wordLength == 0) {
            wordStart = offset;
        }
        ++wordLength;
    }
    endWord(text.size());
    packer.flush();
}

void packCommas(std::string_view text, int maxLen, std::vector<std::string>& chunks) {
    Supertonic3GreedyPacker packer(maxLen, ", ", chunks);
    for (const std::string_view part : supertonic3CommaParts(text)) {
        const std::string_view piece = trimmedSupertonic3View(part);
        if (piece.empty()) {
            continue;
        }
        const int length = characterCount(piece);
        if (length > maxLen) {
            packer.flush();
            packWords(piece, maxLen, chunks);
        } else {
            packer.add(piece, length);
        }
    }
    packer.flush();
}

void packSentences(std::string_view text, int maxLen, std::vector<std::string>& chunks) {
    Supertonic3GreedyPacker packer(maxLen, " ", chunks);
    for (const std::string_view sentence : supertonic3SentenceViews(text)) {
        const std::string_view piece = trimmedSupertonic3View(sentence);
        if (piece.empty()) {
            continue;
        }
        const int length = characterCount(piece);
        if (length > maxLen) {
            packer.flush();
            packCommas(piece, maxLen, chunks);
        } else {
            packer.add(piece, length);
        }
    }
    packer.flush();
}

std::vector<std::string> chunk(std::string_view text, int maxLen) {
    const std::string trimmed = platform::text::trimmingWhitespaceAndNewlines(text);
    std::vector<std::string> chunks;
    if (trimmed.empty()) {
        return chunks;
    }
    const std::string_view whole = trimmed;
    const auto takeParagraph = [&](std::string_view paragraph) {
        const std::string_view piece = trimmedSupertonic3View(paragraph);
        if (piece.empty()) {
            return;
        }
        // A character takes at least one byte.
        if (piece.size() <= static_cast<std::size_t>(std::max(maxLen, 0)) ||
            characterCount(piece) <= maxLen) {
            chunks.emplace_back(piece);
        } else {
            packSentences(piece, maxLen, chunks);
        }
    };
    forEachSupertonic3Paragraph(whole, takeParagraph);
    return chunks;
}

}  // namespace sonavex::Supertonic3TextChunker
