/*
 * Builds two maps from one vocabulary file and decodes token ids through them. The constructor
 * fills both in a single pass: one keeps the members under their names, the other holds those
 * whose names are whole numbers, and the lookups of decode and piece use the second alone.
 */
#include "Sonavex/ASR/Shared/Tokenizer.h"

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Shared/TokenizerError.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

Tokenizer::Tokenizer(const std::filesystem::path& vocabPath) {
    const auto json = platform::json::Value::parse(platform::files::readContents(vocabPath));
    if (!json.is_object()) {
        throw TokenizerError::notAnObject(vocabPath);
    }
    for (const auto& [name, value] : json.items()) {
        // One value that is not a string rejects the whole file, even under a name that is no
        // number and would be skipped below.
        if (!value.is_string()) {
            throw TokenizerError::nonStringPiece(vocabPath);
        }
        const auto& piece = value.get_ref<const std::string&>();
        vocab_.emplace(name, piece);
        if (const auto id = platform::text::wholeNumberAllowingPlus<std::int64_t>(name)) {
            idToToken_.insert_or_assign(*id, piece);
        }
    }
}

std::string Tokenizer::decode(std::span<const std::int64_t> ids) const {
    std::string joined;
    for (const std::int64_t id : ids) {
        if (const auto found = idToToken_.find(id); found != idToToken_.end()) {
            joined += found->second;
        }
    }
    const std::string spaced = token_text::withWordMarksAsSpaces(joined);
    // In ASCII text each byte is one character, so it can be trimmed without the conversion to
    // scalars and back.
    if (platform::text::isASCII(spaced)) {
        return std::string(platform::text::trimmingCharacters(spaced, " \t"));
    }
    return platform::text::utf8(platform::text::trimmingScalars(
        platform::text::unicodeScalars(spaced), platform::text::isSpaceOrTab));
}

std::optional<std::string_view> Tokenizer::piece(std::int64_t id) const {
    const auto found = idToToken_.find(id);
    if (found == idToToken_.end()) {
        return std::nullopt;
    }
    // The view points into the map's own string, so it must not outlive this tokenizer.
    return found->second;
}

}  // namespace sonavex
