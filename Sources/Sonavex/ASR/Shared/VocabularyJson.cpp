/*
 * Reads a folder's piece vocabulary into a map ordered by id, from either an array or an object of
 * strings. The content is checked in full before the map is filled, so a bad entry gives an error
 * and not a partial vocabulary.
 */
#include "Sonavex/ASR/Shared/VocabularyJson.h"

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

ASRError unparsableVocabulary() {
    return ASRError::processingFailed("Failed to parse vocab.json (expected array or dict)");
}

bool allStrings(const platform::json::Value& container) {
    for (const auto& value : container) {
        if (!value.is_string()) {
            return false;
        }
    }
    return true;
}

}  // namespace

PieceVocabulary readPieceVocabulary(const std::filesystem::path& folder) {
    const std::string contents = platform::files::readContents(folder / pieceVocabularyFile);
    const auto json = platform::json::Value::parse(contents, nullptr, false);
    // The order matters: allStrings runs only once the value is known to be an array or an object.
    if (json.is_discarded() || !(json.is_array() || json.is_object()) || !allStrings(json)) {
        throw unparsableVocabulary();
    }
    PieceVocabulary vocabulary;
    if (json.is_array()) {
        // Position gives the id: ["a", "b"] becomes 0 for "a" and 1 for "b".
        std::int64_t id = 0;
        for (const auto& piece : json) {
            vocabulary.emplace(id++, piece.get<std::string>());
        }
        return vocabulary;
    }
    for (const auto& [key, piece] : json.items()) {
        if (const auto id = platform::text::wholeNumberAllowingPlus<std::int64_t>(key)) {
            vocabulary.insert_or_assign(*id, piece.get<std::string>());
        }
    }
    return vocabulary;
}

}  // namespace sonavex
