/*
 * Loads a pronunciation lexicon from a JSON file and answers lookups from two tables, one keyed by
 * exact spelling and one by lower-case spelling. The constructor checks the shape of the file and
 * fills the tables through member and table; lookup then only reads them. Any standard exception
 * on the way, from reading to parsing to a wrong shape, leaves the constructor as one
 * RovizeRudError.
 */
#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"

#include <exception>
#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

namespace sonavex {

namespace {

using platform::json::Value;

// A member of the file's object that is absent or null reads as missing.
const Value* member(const Value& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    // Points into the object passed in, so it is usable only while that object lives; the
    // constructor keeps payload alive throughout.
    return &*found;
}

RovizeRudLexicon::Table table(const Value& object, const char* name) {
    if (!object.is_object()) {
        throw std::invalid_argument(std::string("\"") + name + "\" is not an object");
    }
    RovizeRudLexicon::Table entries;
    entries.reserve(object.size());
    for (const auto& [word, pieces] : object.items()) {
        if (!pieces.is_array()) {
            throw std::invalid_argument("the entry \"" + word + "\" of \"" + name +
                                        "\" is not an array of strings");
        }
        // The pieces are joined with nothing between them, so ["a", "b"] is stored as "ab". An
        // empty array still makes an entry, which lookup returns as an empty string and not as a
        // missing word.
        std::string phonemes;
        for (const auto& piece : pieces) {
            phonemes += piece.get_ref<const std::string&>();
        }
        entries.emplace(word, std::move(phonemes));
    }
    return entries;
}

}  // namespace

RovizeRudLexicon::RovizeRudLexicon(const std::filesystem::path& file) {
    try {
        const Value payload = Value::parse(platform::files::readContents(file));
        if (!payload.is_object()) {
            throw std::invalid_argument("the top level is not an object");
        }
        // "lower" is the one required member, though it may be an empty object. The other two may
        // be absent or null.
        const Value* lower = member(payload, "lower");
        if (lower == nullptr) {
            throw std::invalid_argument("the member \"lower\" is missing");
        }
        lower_ = table(*lower, "lower");
        if (const Value* caseSensitive = member(payload, "caseSensitive")) {
            caseSensitive_ = table(*caseSensitive, "caseSensitive");
        }
        if (const Value* hAspire = member(payload, "hAspire")) {
            if (!hAspire->is_array()) {
                throw std::invalid_argument("\"hAspire\" is not an array of strings");
            }
            for (const auto& word : *hAspire) {
                // Stored as written in the file, with no lower-casing.
                hAspireWords_.insert(word.get<std::string>());
            }
        }
    } catch (const std::exception& error) {
        throw RovizeRudError::inputProcessingFailed("Failed to load lexicon cache " +
                                                    file.filename().string() + ": " + error.what());
    }
}

const RovizeRudLexicon& RovizeRudLexicon::empty() {
    static const RovizeRudLexicon instance;
    return instance;
}

// The exact spelling goes first, so an entry for "Polish" can differ from the one for "polish".
// Returns a copy of the phonemes.
std::optional<std::string> RovizeRudLexicon::lookup(std::string_view word) const {
    if (!caseSensitive_.empty()) {
        if (const auto found = caseSensitive_.find(word); found != caseSensitive_.end()) {
            return found->second;
        }
    }
    if (!lower_.empty()) {
        // Only the word asked for is lower-cased. Keys of "lower" are kept as the file writes
        // them, so they must be in lower case already.
        if (const auto found = lower_.find(platform::text::lowercased(word));
            found != lower_.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

}  // namespace sonavex
