#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconFormat.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconTokenReader.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinWordIndex.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex::MandarinCustomLexiconFormat {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// One scalar decoded from UTF-8 bytes at a position and the bytes it took; an ill-formed
// sequence reads as U+FFFD taking one byte, which no trimming or splitting rule matches.
struct DecodedScalar {
    char32_t scalar;
    std::size_t length;
};

DecodedScalar decodeScalar(std::string_view bytes, std::size_t position) {
    constexpr DecodedScalar illFormed{U'\uFFFD', 1};
    const auto lead = static_cast<unsigned char>(bytes[position]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead > 0xF4    ? 0
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC2 ? 2
                                              : 0;
    if (length == 0 || length > bytes.size() - position) {
        return illFormed;
    }
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        const auto continuation = static_cast<unsigned char>(bytes[position + index]);
        if ((continuation & 0xC0) != 0x80) {
            return illFormed;
        }
        scalar = (scalar << 6) | (continuation & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (scalar < smallest || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        return illFormed;
    }
    return {scalar, length};
}

// The scalar that ends the bytes, or U+FFFD taking one byte when they do not end in one.
DecodedScalar decodeLastScalar(std::string_view bytes) {
    std::size_t start = bytes.size() - 1;
    while (start > 0 && bytes.size() - start < 4 &&
           (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) {
        --start;
    }
    const DecodedScalar last = decodeScalar(bytes, start);
    if (start + last.length != bytes.size()) {
        return {U'\uFFFD', 1};
    }
    return last;
}

bool isHorizontalSpace(char32_t scalar) {
    return scalar == ' ' || scalar == '\t' ||
           (scalar >= 0x80 && platform::text::isSpaceOrTab(scalar));
}

bool isFieldSeparator(char32_t scalar) {
    return scalar == ' ' || (scalar >= '\t' && scalar <= '\r') ||
           (scalar >= 0x80 && platform::text::isWhiteSpace(scalar));
}

// The two kinds of space of the format for every scalar of the Basic Multilingual Plane, and for
// every byte whether it may begin a scalar of either kind. Nearly every byte of a lexicon is
// asked about, and most are not the first byte of any space (no byte of a CJK ideograph is), so
// a scan looks at each byte's entry and decodes only where a space may begin. Built once from
// the properties above; scalars past the plane are asked of them directly.
class SpaceClasses {
  public:
    static const SpaceClasses& shared() {
        static const SpaceClasses classes;
        return classes;
    }

    bool mayStartSeparator(unsigned char byte) const { return startsSeparator_[byte]; }
    bool mayStartHorizontalSpace(unsigned char byte) const { return startsHorizontal_[byte]; }
    bool isSeparator(char32_t scalar) const {
        return scalar <= lastInPlane ? separators_[scalar] : isFieldSeparator(scalar);
    }
    bool isHorizontal(char32_t scalar) const {
        return scalar <= lastInPlane ? horizontals_[scalar] : isHorizontalSpace(scalar);
    }

  private:
    static constexpr char32_t lastInPlane = 0xFFFF;

    SpaceClasses() {
        for (char32_t scalar = 0; scalar <= lastInPlane; ++scalar) {
            const auto lead = static_cast<unsigned char>(scalar < 0x80    ? scalar
                                                         : scalar < 0x800 ? 0xC0 | scalar >> 6
                                                                          : 0xE0 | scalar >> 12);
            if (isFieldSeparator(scalar)) {
                separators_[scalar] = true;
                startsSeparator_[lead] = true;
            }
            if (isHorizontalSpace(scalar)) {
                horizontals_[scalar] = true;
                startsHorizontal_[lead] = true;
            }
        }
        for (unsigned lead = 0xF0; lead <= 0xF4; ++lead) {
            startsSeparator_[lead] = true;
            startsHorizontal_[lead] = true;
        }
    }

    std::bitset<lastInPlane + 1> separators_;
    std::bitset<lastInPlane + 1> horizontals_;
    std::array<bool, 256> startsSeparator_{};
    std::array<bool, 256> startsHorizontal_{};
};

// The length of the separator made of a scalar past ASCII at `position`, 0 when there is none.
std::size_t nonASCIISeparatorLength(std::string_view text, std::size_t position,
                                    const SpaceClasses& spaces) {
    const DecodedScalar scalar = decodeScalar(text, position);
    return spaces.isSeparator(scalar.scalar) ? scalar.length : 0;
}

// The length of the field separator at `position`, 0 when none starts there.
//
// A scan may step byte by byte, deciding only where `mayStartSeparator` holds: a byte inside a
// well-formed scalar is a continuation byte, which begins no separator, so the scan finds the
// separators that stepping scalar by scalar (an ill-formed byte counting as one) finds.
inline std::size_t separatorLength(std::string_view text, std::size_t position,
                                   const SpaceClasses& spaces) {
    const auto lead = static_cast<unsigned char>(text[position]);
    if (!spaces.mayStartSeparator(lead)) {
        return 0;
    }
    return lead < 0x80 ? 1 : nonASCIISeparatorLength(text, position, spaces);
}

std::string_view trimmedHorizontally(std::string_view line, const SpaceClasses& spaces) {
    while (!line.empty() && spaces.mayStartHorizontalSpace(static_cast<unsigned char>(line[0]))) {
        const DecodedScalar first = decodeScalar(line, 0);
        if (!spaces.isHorizontal(first.scalar)) {
            break;
        }
        line.remove_prefix(first.length);
    }
    while (!line.empty()) {
        const auto end = static_cast<unsigned char>(line.back());
        const DecodedScalar last = end < 0x80 ? DecodedScalar{end, 1} : decodeLastScalar(line);
        if (!spaces.isHorizontal(last.scalar)) {
            break;
        }
        line.remove_suffix(last.length);
    }
    return line;
}

// The runs of bytes between runs of white space in a line, one after the other.
class FieldReader {
  public:
    FieldReader(std::string_view line, const SpaceClasses& spaces) : line_(line), spaces_(spaces) {}

    // The next field; empty once only white space is left.
    std::string_view next() {
        while (position_ < line_.size()) {
            const std::size_t separator = separatorLength(line_, position_, spaces_);
            if (separator == 0) {
                break;
            }
            position_ += separator;
        }
        const std::size_t start = position_;
        while (position_ < line_.size()) {
            if (!spaces_.mayStartSeparator(static_cast<unsigned char>(line_[position_]))) {
                ++position_;
            } else if (separatorLength(line_, position_, spaces_) == 0) {
                ++position_;
            } else {
                break;
            }
        }
        return line_.substr(start, position_ - start);
    }

  private:
    std::string_view line_;
    const SpaceClasses& spaces_;
    std::size_t position_ = 0;
};

RovizeRudError formatError(const std::string& detail) {
    return RovizeRudError::inputProcessingFailed("MandarinCustomLexicon: " + detail);
}

// The number of lines of the text, one more than its line feeds, counted eight bytes at a time.
std::size_t lineCount(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101'0101'0101'0101ULL;
    constexpr std::uint64_t highBits = 0x8080'8080'8080'8080ULL;
    std::size_t count = 1;
    std::size_t position = 0;
    for (; position + 8 <= text.size(); position += 8) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, text.data() + position, sizeof bytes);
        // A byte of `bytes ^ '\n' * ones` is zero exactly at a line feed; adding 0x7F to each
        // byte's low seven bits sets the high bit of every other byte.
        const std::uint64_t zeroAtLineFeed = bytes ^ ('\n' * ones);
        const std::uint64_t nonZero = ((zeroAtLineFeed & ~highBits) + ~highBits) | zeroAtLineFeed;
        // One in the low bit of each byte that held a line feed, summed by the multiplication
        // into the top byte.
        count += static_cast<std::size_t>((((~nonZero & highBits) >> 7) * ones) >> 56);
    }
    for (; position < text.size(); ++position) {
        count += text[position] == '\n' ? 1 : 0;
    }
    return count;
}

}  // namespace

MandarinCustomLexicon parse(std::string_view text) {
    const SpaceClasses& spaces = SpaceClasses::shared();
    const std::size_t lines = lineCount(text);
    // The words of the lines with entries, up to the first line that has a word but no tokens,
    // with where each reading ends among the tokens; each token as the number of the reader's
    // token, turned into tokens once every line is known to read.
    std::vector<std::string_view> words;
    words.reserve(lines);
    std::vector<std::uint32_t> readingEnds;
    readingEnds.reserve(lines);
    std::vector<std::uint32_t> tokenNumbers;
    MandarinCustomLexiconTokenReader reader;
    // Line errors come before token errors, so the first bad token waits until every line
    // has been read.
    std::exception_ptr firstTokenError;
    std::optional<std::size_t> lineWithoutTokens;
    std::string_view lineWithoutTokensText;

    std::size_t lineNumber = 0;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        ++lineNumber;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        line = trimmedHorizontally(line, spaces);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        FieldReader fields(line, spaces);
        const std::string_view word = fields.next();
        std::string_view token = fields.next();
        if (token.empty()) {
            lineWithoutTokens = lineNumber;
            lineWithoutTokensText = line;
            break;
        }
        words.push_back(word);
        if (!firstTokenError) {
            try {
                for (; !token.empty(); token = fields.next()) {
                    tokenNumbers.push_back(reader.read(token, word));
                }
            } catch (const RovizeRudError&) {
                firstTokenError = std::current_exception();
            }
        }
        if (tokenNumbers.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("MandarinCustomLexicon: too many tokens");
        }
        readingEnds.push_back(static_cast<std::uint32_t>(tokenNumbers.size()));
    }

    // Every word before the first line without tokens is checked for repeats before that line
    // is reported, so line errors come in line order.
    MandarinWordIndex index;
    if (const auto repeated = index.insertAll(words)) {
        const std::string_view word = words[*repeated];
        const std::string_view before =
            text.substr(0, static_cast<std::size_t>(word.data() - text.data()));
        throw formatError("duplicate word '" + std::string(word) + "' on line " +
                          std::to_string(lineCount(before)));
    }
    if (lineWithoutTokens) {
        throw formatError("line " + std::to_string(*lineWithoutTokens) + " has no tokens: '" +
                          std::string(lineWithoutTokensText) + "'");
    }
    if (firstTokenError) {
        std::rethrow_exception(firstTokenError);
    }

    std::vector<MandarinCustomLexicon::Token> tokens;
    tokens.reserve(tokenNumbers.size());
    for (const std::uint32_t number : tokenNumbers) {
        tokens.push_back(reader.token(number));
    }
    return MandarinCustomLexicon(MandarinCustomLexicon::Entries(std::move(index), std::move(tokens),
                                                                std::move(readingEnds)));
}

MandarinCustomLexicon load(const std::filesystem::path& file) {
    std::string bytes = platform::files::readContents(file);
    if (!platform::text::isWellFormedUTF8(bytes)) {
        throw formatError("file is not valid UTF-8 at " + file.string());
    }
    std::string_view text = bytes;
    if (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    return parse(text);
}

}  // namespace sonavex::MandarinCustomLexiconFormat
