/*
 * Turns a vocabulary text file into a map from token id to piece plus the id of the blank, or
 * throws at the first thing wrong with it. The file is loaded whole and checked as UTF-8, then
 * walked once, line by line, through views into that text. Each id must equal the number of pieces
 * stored so far, which keeps the ids free of gaps and makes the blank's id equal the piece count.
 */
#include "Sonavex/ASR/Parakeet/OnnxExports/ExportVocabulary.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Parakeet/AsrModelsError.h"

namespace sonavex {

namespace {

constexpr std::string_view blankPiece = "<blk>";

// The whole text must be one non-negative decimal number: "12a" stops before the end, "-1" parses
// but is below 0, and a number too large for 64 bits sets the error, so each gives nullopt.
std::optional<std::int64_t> parseId(std::string_view text) {
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || id < 0) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

ExportVocabulary ExportVocabulary::read(const std::filesystem::path& file) {
    if (!platform::files::fileExists(file)) {
        throw AsrModelsError::modelNotFound(file.filename().string(), file);
    }
    const std::string text = platform::files::readContents(file);
    const auto refused = [&](std::size_t line, const std::string& why) {
        return AsrModelsError::loadingFailed(file.filename().string() + " line " +
                                             std::to_string(line) + ": " + why);
    };
    // Later cuts fall only at ASCII bytes, which never occur inside a multi-byte character, so
    // this one check covers every piece.
    if (!platform::text::isWellFormedUTF8(text)) {
        throw AsrModelsError::loadingFailed(file.filename().string() + " is not UTF-8 text");
    }

    ExportVocabulary vocabulary;
    bool sawBlank = false;
    std::size_t lineNumber = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        // With Windows line ends the id would otherwise read as "5\r" and be refused.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Tested before anything else, so even an empty line after the blank is refused. A single
        // newline ending the blank's line is fine: it leaves nothing to read and the loop stops.
        if (sawBlank) {
            throw refused(lineNumber, "a line follows the \"<blk>\" line");
        }
        // Splitting at the last space keeps spaces inside a piece: "a b 3" gives piece "a b" and
        // id 3. A space at position 0 would mean an empty piece.
        const auto space = line.rfind(' ');
        if (line.empty() || space == std::string_view::npos || space == 0) {
            throw refused(lineNumber,
                          line.empty() ? "the line is blank" : "the line is not \"piece id\"");
        }
        const auto id = parseId(line.substr(space + 1));
        if (!id) {
            throw refused(lineNumber,
                          "\"" + std::string(line.substr(space + 1)) + "\" is not a token id");
        }
        // With pieces 0 to 4 stored, 5 is due: 3 must be a repeat, while 7 leaves a gap. The
        // blank's line passes the same test before it is recognised.
        const auto expected = static_cast<std::int64_t>(vocabulary.pieces.size());
        if (*id != expected) {
            throw refused(lineNumber,
                          "token id " + std::to_string(*id) +
                              (*id < expected ? " comes twice"
                                              : " where " + std::to_string(expected) + " was due"));
        }
        const auto piece = line.substr(0, space);
        if (piece == blankPiece) {
            vocabulary.blankId = *id;
            sawBlank = true;
            continue;
        }
        vocabulary.pieces.emplace(*id, std::string(piece));
    }
    if (!sawBlank) {
        throw refused(lineNumber, "no \"<blk>\" line ends the vocabulary");
    }
    return vocabulary;
}

}  // namespace sonavex
