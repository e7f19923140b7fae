/*
 * Builds, stores, reads and hashes replacement rules. The identifier takes part in the hash but
 * not in the JSON, so a rule written and read back has the same texts and yet compares as another
 * rule.
 */
#include "TalvoroKit/Replacement.h"

#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONFields.h"
#include "TalvoroKit/HashCombining.h"

namespace talvoro::kit {

Replacement::Replacement(std::string from, std::string to)
    : from(std::move(from)), to(std::move(to)) {}

void to_json(platform::json::OrderedValue& json, const Replacement& replacement) {
    platform::json::OrderedValue coded = platform::json::OrderedValue::object();
    coded["from"] = replacement.from;
    coded["to"] = replacement.to;
    json = std::move(coded);
}

void from_json(const platform::json::Value& json, Replacement& replacement) {
    std::string from = platform::json::requiredString(json, "from");
    // An unreadable "to" costs only itself: the rule still reads, writing nothing.
    const auto found = json.find("to");
    std::string to = found != json.end() && found->is_string() ? found->get<std::string>() : "";
    // Going through the constructor draws a fresh identifier, so the one the target had before is
    // lost.
    replacement = Replacement(std::move(from), std::move(to));
}

}  // namespace talvoro::kit

std::size_t std::hash<talvoro::kit::Replacement>::operator()(
    const talvoro::kit::Replacement& replacement) const noexcept {
    std::size_t seed = 0;
    // Equality compares the identifier too, so the hash may include it and still agree for equal
    // rules.
    talvoro::kit::combineHash(seed, replacement.id);
    talvoro::kit::combineHash(seed, replacement.from);
    talvoro::kit::combineHash(seed, replacement.to);
    return seed;
}
