/*
 * Converts a dictionary entry to and from JSON and hashes it. The identifier is left out of the
 * JSON but takes part in the hash, as it does in equality, so an entry that is written and read
 * back does not equal the one it came from.
 */
#include "TalvoroKit/VocabularyEntry.h"

#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONFields.h"
#include "TalvoroKit/HashCombining.h"

namespace talvoro::kit {

VocabularyEntry::VocabularyEntry(std::string term, std::vector<std::string> soundsLike,
                                 bool learned)
    : term(std::move(term)), soundsLike(std::move(soundsLike)), learned(learned) {}

void to_json(platform::json::OrderedValue& json, const VocabularyEntry& entry) {
    // Built apart and then moved in, so whatever `json` held before is replaced and not merged.
    platform::json::OrderedValue coded = platform::json::OrderedValue::object();
    coded["term"] = entry.term;
    coded["soundsLike"] = entry.soundsLike;
    coded["learned"] = entry.learned;
    json = std::move(coded);
}

void from_json(const platform::json::Value& json, VocabularyEntry& entry) {
    // The new entry is complete before it is assigned, so a field that throws leaves `entry` as it
    // was. The assignment also replaces the identifier.
    entry =
        VocabularyEntry(platform::json::requiredString(json, "term"),
                        platform::json::optionalField<std::vector<std::string>>(json, "soundsLike")
                            .value_or(std::vector<std::string>()),
                        platform::json::optionalField<bool>(json, "learned").value_or(false));
}

}  // namespace talvoro::kit

std::size_t std::hash<talvoro::kit::VocabularyEntry>::operator()(
    const talvoro::kit::VocabularyEntry& entry) const noexcept {
    std::size_t seed = 0;
    talvoro::kit::combineHash(seed, entry.id);
    talvoro::kit::combineHash(seed, entry.term);
    talvoro::kit::combineHash(seed, entry.soundsLike.size());
    for (const auto& alias : entry.soundsLike) {
        talvoro::kit::combineHash(seed, alias);
    }
    talvoro::kit::combineHash(seed, entry.learned);
    return seed;
}
