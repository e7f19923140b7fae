#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Platform/Coding/JSONValue.h"
#include "Platform/System/UUID.h"

namespace talvoro::kit {

// A user rule that writes `to` wherever `from` was heard.
struct Replacement {
    // Empty texts and a fresh identifier; what a decoder fills in.
    Replacement() = default;
    // A new rule with a fresh identifier.
    Replacement(std::string from, std::string to);

    // Identity of the rule in lists. Never stored: a new value on creation and on every
    // decoding.
    platform::system::UUID id = platform::system::UUID::random();
    // The heard phrase.
    std::string from;
    // What is written instead.
    std::string to;

    // Every field, the identifier included.
    bool operator==(const Replacement&) const = default;
};

// {"from", "to"}, never the identifier. Reading requires "from" as a string (failures throw
// platform::json::Error); a "to" that is missing or not a string reads as empty text.
void to_json(platform::json::OrderedValue& json, const Replacement& replacement);
void from_json(const platform::json::Value& json, Replacement& replacement);

}  // namespace talvoro::kit

// Combines the identifier, `from` and `to`, in that order.
template <>
struct std::hash<talvoro::kit::Replacement> {
    std::size_t operator()(const talvoro::kit::Replacement& replacement) const noexcept;
};
