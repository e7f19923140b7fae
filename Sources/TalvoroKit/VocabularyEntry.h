#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Coding/JSONValue.h"
#include "Platform/System/UUID.h"

namespace talvoro::kit {

// One word or name of the user's dictionary, with the spellings it is often heard as.
struct VocabularyEntry {
    // An empty term with no aliases and a fresh identifier; what a decoder fills in.
    VocabularyEntry() = default;
    // A new entry with a fresh identifier.
    VocabularyEntry(std::string term, std::vector<std::string> soundsLike, bool learned);

    // Identity in lists and for undoing learning steps. Never stored: every decoded entry gets
    // a fresh one, so identifiers hold only for the life of the process.
    platform::system::UUID id = platform::system::UUID::random();
    // The word or phrase as the user wants it written.
    std::string term;
    // Spellings it tends to be heard as (its aliases).
    std::vector<std::string> soundsLike;
    // Added by learning from corrections rather than typed by the user.
    bool learned = false;

    // Every field, the identifier included.
    bool operator==(const VocabularyEntry&) const = default;
};

// {"term", "soundsLike", "learned"}, all three always written. Reading requires "term" as a
// string; a missing or null "soundsLike" is an empty list and a missing or null "learned" is
// false; a value of the wrong kind fails. Failures throw platform::json::Error.
void to_json(platform::json::OrderedValue& json, const VocabularyEntry& entry);
void from_json(const platform::json::Value& json, VocabularyEntry& entry);

}  // namespace talvoro::kit

// Combines the identifier, the term, the number of aliases and each alias, and the flag, in
// that order.
template <>
struct std::hash<talvoro::kit::VocabularyEntry> {
    std::size_t operator()(const talvoro::kit::VocabularyEntry& entry) const noexcept;
};
