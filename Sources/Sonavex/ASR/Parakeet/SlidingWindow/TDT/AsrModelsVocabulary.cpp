/*
 * Reads a vocabulary file into a map from token id to text piece. The whole file is parsed into a
 * JSON document, the document is classed as an array or an object of strings, and the matching
 * builder fills the map. A missing file, unreadable JSON and a wrong shape each end in an
 * AsrModelsError.
 */
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelsError.h"

namespace sonavex {

namespace {

using platform::json::Value;

// What the file's bytes say; any other shape is refused by the caller.
enum class VocabularyShape { pieceArray, pieceObject, other };

// Iterating an object visits its values, so one loop serves both shapes. An empty container
// passes, and so gives an empty vocabulary.
bool allValuesAreStrings(const Value& json) {
    for (const auto& element : json) {
        if (!element.is_string()) {
            return false;
        }
    }
    return true;
}

// ["a", "b"] is a piece array and {"0": "a"} a piece object, while ["a", 1] is neither. The
// builders rely on this check when they take each element as a string.
VocabularyShape shapeOf(const Value& json) {
    if (json.is_array() && allValuesAreStrings(json)) {
        return VocabularyShape::pieceArray;
    }
    if (json.is_object() && allValuesAreStrings(json)) {
        return VocabularyShape::pieceObject;
    }
    return VocabularyShape::other;
}

// A decimal id: an optional sign, then digits only. Keys outside the range of token ids
// (which the models give as 32-bit integers) can name no token and are skipped like any
// other key that is no number.
std::optional<int> tokenIdFromKey(std::string_view key) {
    return platform::text::wholeNumberAllowingPlus<int>(key);
}

// The position is the id: ["a", "b"] gives 0 for "a" and 1 for "b".
TokenVocabulary piecesFromArray(const Value& json) {
    TokenVocabulary vocabulary;
    vocabulary.reserve(json.size());
    int id = 0;
    for (const auto& piece : json) {
        vocabulary.emplace(id++, piece.get<std::string>());
    }
    return vocabulary;
}

// Ids may have gaps here. Two keys can name one id, such as "1" and "+1"; the one visited later
// wins.
TokenVocabulary piecesFromObject(const Value& json) {
    TokenVocabulary vocabulary;
    vocabulary.reserve(json.size());
    for (const auto& [key, piece] : json.items()) {
        if (const auto id = tokenIdFromKey(key)) {
            vocabulary.insert_or_assign(*id, piece.get<std::string>());
        }
    }
    return vocabulary;
}

}  // namespace

TokenVocabulary AsrModels::parseVocabulary(const std::filesystem::path& file) {
    std::error_code ignored;
    // With the error code overload, a failing file system query counts as a missing file and does
    // not throw.
    if (!std::filesystem::exists(file, ignored)) {
        logger().warning("Vocabulary file not found at " + file.string() +
                         ". Please ensure the vocab file is downloaded with the models.");
        throw AsrModelsError::modelNotFound(file.filename().string(), file);
    }
    Value json;
    // Covers reading as well as parsing: the detail goes to the log, and the caller gets one
    // loadingFailed error for both.
    try {
        json = Value::parse(platform::files::readContents(file));
    } catch (const std::exception& error) {
        logger().error("Failed to load or parse vocabulary file at " + file.string() + ": " +
                       error.what());
        throw AsrModelsError::loadingFailed("Vocabulary parsing failed");
    }
    TokenVocabulary vocabulary;
    switch (shapeOf(json)) {
        case VocabularyShape::pieceArray:
            vocabulary = piecesFromArray(json);
            break;
        case VocabularyShape::pieceObject:
            vocabulary = piecesFromObject(json);
            break;
        case VocabularyShape::other:
            throw AsrModelsError::loadingFailed("Vocabulary file has unexpected format");
    }
    logger().info("Loaded vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " +
                  file.string());
    return vocabulary;
}

}  // namespace sonavex
