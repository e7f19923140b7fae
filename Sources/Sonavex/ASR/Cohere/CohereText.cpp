/*
 * Reads a table of pieces from a JSON file and turns decoder ids into text with it. Conversion
 * keeps two buffers: the finished text, and raw bytes that may still belong to one unfinished
 * character. The bytes are repaired and moved into the text only when an ordinary piece or the end
 * arrives, so a character spread over several ids comes out whole. Word marks and outer blanks are
 * handled once, over the complete text.
 */
#include "Sonavex/ASR/Cohere/CohereText.h"

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Cohere/CohereAsrConfig.h"
#include "Sonavex/ASR/Cohere/CohereAsrError.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex::CohereText {

namespace {

std::optional<std::uint8_t> hexDigit(char character) {
    if (character >= '0' && character <= '9') {
        return static_cast<std::uint8_t>(character - '0');
    }
    if (character >= 'a' && character <= 'f') {
        return static_cast<std::uint8_t>(character - 'a' + 10);
    }
    if (character >= 'A' && character <= 'F') {
        return static_cast<std::uint8_t>(character - 'A' + 10);
    }
    return std::nullopt;
}

}  // namespace

Vocabulary loadVocabulary(const std::filesystem::path& folder) {
    const auto json =
        platform::json::Value::parse(platform::files::readContents(folder / "vocab.json"));
    if (!json.is_object()) {
        throw CohereAsrError::modelNotFound("Invalid vocab.json format");
    }
    // Checks every value before any is kept, so a single non-string rejects the file even under a
    // key that would be skipped.
    for (const auto& value : json) {
        if (!value.is_string()) {
            throw CohereAsrError::modelNotFound("Invalid vocab.json format");
        }
    }
    Vocabulary vocabulary;
    for (const auto& [key, piece] : json.items()) {
        if (const auto id = platform::text::wholeNumberAllowingPlus<std::int64_t>(key)) {
            // Two keys can spell one id, such as "7" and "+7"; the one visited later wins.
            vocabulary.insert_or_assign(*id, piece.get<std::string>());
        }
    }
    return vocabulary;
}

std::optional<std::uint8_t> parseByteFallback(std::string_view piece) {
    if (piece.size() != 6 || !piece.starts_with("<0x") || !piece.ends_with(">")) {
        return std::nullopt;
    }
    const auto high = hexDigit(piece[3]);
    const auto low = hexDigit(piece[4]);
    if (!high || !low) {
        return std::nullopt;
    }
    // "<0xE4>" gives 14 * 16 + 4 = 228.
    return static_cast<std::uint8_t>(*high * 16 + *low);
}

std::string convertTokensToText(std::span<const int> ids, const Vocabulary& vocabulary) {
    std::string text;
    std::string bytes;
    const auto flush = [&] {
        text += platform::text::repairedUTF8(bytes);
        bytes.clear();
    };
    for (const int id : ids) {
        if (id <= CohereAsrConfig::SpecialTokens::startToken) {
            continue;
        }
        const auto found = vocabulary.find(id);
        if (found == vocabulary.end() || found->second.empty() || found->second.starts_with("<|")) {
            continue;
        }
        if (const auto byte = parseByteFallback(found->second)) {
            // The skips above do not flush, so a special token between two byte pieces leaves
            // their character in one run.
            bytes += static_cast<char>(*byte);
            continue;
        }
        // The gathered bytes precede this piece, so they have to reach the text first.
        flush();
        text += found->second;
    }
    flush();
    return platform::text::trimmingSpacesAndTabs(token_text::withWordMarksAsSpaces(text));
}

}  // namespace sonavex::CohereText
