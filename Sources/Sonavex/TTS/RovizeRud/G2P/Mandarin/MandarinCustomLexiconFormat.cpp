#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexiconFormat.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexiconTokenReader.h"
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

// The scalar starting at `position`: an ASCII byte at once, anything else decoded.
DecodedScalar scalarAt(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    return lead < 0x80 ? DecodedScalar{lead, 1} : decodeScalar(text, position);
}

bool isHorizontalSpace(char32_t scalar) {
    return scalar == ' ' || scalar == '\t' ||
           (scalar >= 0x80 && platform::text::isSpaceOrTab(scalar));
}

bool isFieldSeparator(char32_t scalar) {
    return scalar == ' ' || (scalar >= '\t' && scalar <= '\r') ||
           (scalar >= 0x80 && platform::text::isWhiteSpace(scalar));
}

std::string_view trimmedHorizontally(std::string_view line) {
    while (!line.empty()) {
        const DecodedScalar first = scalarAt(line, 0);
        if (!isHorizontalSpace(first.scalar)) {
            break;
        }
        line.remove_prefix(first.length);
    }
    while (!line.empty()) {
        const auto end = static_cast<unsigned char>(line.back());
        const DecodedScalar last = end < 0x80 ? DecodedScalar{end, 1} : decodeLastScalar(line);
        if (!isHorizontalSpace(last.scalar)) {
            break;
        }
        line.remove_suffix(last.length);
    }
    return line;
}

// The first run of bytes between runs of white space in the text, and the text after it; an
// empty field when the text is only white space.
struct FieldSplit {
    std::string_view field;
    std::string_view rest;
};

FieldSplit firstField(std::string_view text) {
    std::size_t position = 0;
    while (position < text.size()) {
        const DecodedScalar next = scalarAt(text, position);
        if (!isFieldSeparator(next.scalar)) {
            break;
        }
        position += next.length;
    }
    const std::size_t start = position;
    while (position < text.size()) {
        const DecodedScalar next = scalarAt(text, position);
        if (isFieldSeparator(next.scalar)) {
            break;
        }
        position += next.length;
    }
    return {text.substr(start, position - start), text.substr(position)};
}

RovizeRudError formatError(const std::string& detail) {
    return RovizeRudError::inputProcessingFailed("MandarinCustomLexicon: " + detail);
}

// A line holding an entry: its number, its word and the text of its tokens.
struct EntryLine {
    std::size_t number;
    std::string_view word;
    std::string_view tokens;
};

// The lines with entries, in order, up to the first line that has a word but no tokens.
struct ScannedLines {
    std::vector<EntryLine> entryLines;
    std::optional<std::size_t> lineWithoutTokens;
    std::string_view lineWithoutTokensText;
};

std::size_t lineCount(std::string_view text) {
    std::size_t count = 1;
    for (std::size_t found = text.find('\n'); found != std::string_view::npos;
         found = text.find('\n', found + 1)) {
        ++count;
    }
    return count;
}

ScannedLines scanLines(std::string_view text) {
    ScannedLines scanned;
    scanned.entryLines.reserve(lineCount(text));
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
        line = trimmedHorizontally(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto [word, tokens] = firstField(line);
        if (firstField(tokens).field.empty()) {
            scanned.lineWithoutTokens = lineNumber;
            scanned.lineWithoutTokensText = line;
            break;
        }
        scanned.entryLines.push_back({lineNumber, word, tokens});
    }
    return scanned;
}

}  // namespace

MandarinCustomLexicon parse(std::string_view text) {
    const ScannedLines scanned = scanLines(text);

    // Every word before the first line without tokens is checked for repeats before that line
    // is reported, so line errors come in line order.
    MandarinCustomLexicon::Entries entries;
    // Buckets for twice the words: a word that lands in an occupied bucket costs the map key
    // comparisons and hashes of its neighbours, which dominate building a large lexicon.
    entries.reserve(2 * scanned.entryLines.size());
    std::vector<std::vector<MandarinCustomLexicon::Token>*> readings;
    readings.reserve(scanned.entryLines.size());
    for (const EntryLine& entryLine : scanned.entryLines) {
        const auto [entry, added] = entries.try_emplace(std::string(entryLine.word));
        if (!added) {
            throw formatError("duplicate word '" + entry->first + "' on line " +
                              std::to_string(entryLine.number));
        }
        readings.push_back(&entry->second);
    }
    if (scanned.lineWithoutTokens) {
        throw formatError("line " + std::to_string(*scanned.lineWithoutTokens) +
                          " has no tokens: '" + std::string(scanned.lineWithoutTokensText) + "'");
    }

    // Each reading is gathered in one reused list of the reader's tokens, then copied into an
    // allocation of its size.
    MandarinCustomLexiconTokenReader reader;
    std::vector<const MandarinCustomLexicon::Token*> gathered;
    for (std::size_t index = 0; index < scanned.entryLines.size(); ++index) {
        const EntryLine& entryLine = scanned.entryLines[index];
        gathered.clear();
        for (auto split = firstField(entryLine.tokens); !split.field.empty();
             split = firstField(split.rest)) {
            gathered.push_back(&reader.read(split.field, entryLine.word));
        }
        readings[index]->reserve(gathered.size());
        for (const MandarinCustomLexicon::Token* read : gathered) {
            readings[index]->push_back(*read);
        }
    }
    return MandarinCustomLexicon(std::move(entries));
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
