#include "Sonavex/TTS/RovizeRud/G2P/Mandarin/MandarinCustomLexiconFormat.h"

#include <cstddef>
#include <string>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex::MandarinCustomLexiconFormat {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// One scalar decoded from the front of UTF-8 bytes and the bytes it took; an ill-formed
// sequence reads as U+FFFD taking one byte, which no trimming or splitting rule matches.
struct DecodedScalar {
    char32_t scalar;
    std::size_t length;
};

DecodedScalar decodeScalar(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || length > bytes.size() ||
        !platform::text::isWellFormedUTF8(bytes.substr(0, length))) {
        return {U'\uFFFD', 1};
    }
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        scalar = (scalar << 6) | (static_cast<unsigned char>(bytes[index]) & 0x3F);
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
    const DecodedScalar last = decodeScalar(bytes.substr(start));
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

std::string_view trimmedHorizontally(std::string_view line) {
    while (!line.empty()) {
        const DecodedScalar first = decodeScalar(line);
        if (!isHorizontalSpace(first.scalar)) {
            break;
        }
        line.remove_prefix(first.length);
    }
    while (!line.empty()) {
        const DecodedScalar last = decodeLastScalar(line);
        if (!isHorizontalSpace(last.scalar)) {
            break;
        }
        line.remove_suffix(last.length);
    }
    return line;
}

// Calls `field` with each run of bytes between runs of white space.
template <typename FieldCall>
void forEachField(std::string_view line, FieldCall&& field) {
    std::size_t fieldStart = 0;
    std::size_t position = 0;
    while (position < line.size()) {
        const DecodedScalar next = decodeScalar(line.substr(position));
        if (isFieldSeparator(next.scalar)) {
            if (position > fieldStart) {
                field(line.substr(fieldStart, position - fieldStart));
            }
            fieldStart = position + next.length;
        }
        position += next.length;
    }
    if (line.size() > fieldStart) {
        field(line.substr(fieldStart));
    }
}

RovizeRudError formatError(const std::string& detail) {
    return RovizeRudError::inputProcessingFailed("MandarinCustomLexicon: " + detail);
}

}  // namespace

MandarinCustomLexicon parse(std::string_view text) {
    MandarinCustomLexicon::TokenStrings entries;
    std::vector<std::string_view> fields;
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
        fields.clear();
        forEachField(line, [&](std::string_view field) { fields.push_back(field); });
        if (fields.size() < 2) {
            throw formatError("line " + std::to_string(lineNumber) + " has no tokens: '" +
                              std::string(line) + "'");
        }
        const auto [entry, added] = entries.try_emplace(std::string(fields.front()));
        if (!added) {
            throw formatError("duplicate word '" + entry->first + "' on line " +
                              std::to_string(lineNumber));
        }
        entry->second.assign(fields.begin() + 1, fields.end());
    }
    return MandarinCustomLexicon(entries);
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
