#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "Platform/Coding/JSONValue.h"

namespace talvoro {

// The dictation key. The raw value is the key's identifier and its stored form; which physical
// key each case watches is the key monitor's business.
enum class Hotkey { fn, rightOption };

// "fn" or "rightOption".
std::string_view rawValue(Hotkey hotkey);
// Exactly one of the raw values (case-sensitive); none for anything else.
std::optional<Hotkey> hotkeyFromRawValue(std::string_view rawValue);

// The raw value as a JSON string; reading anything else throws platform::json::Error.
void to_json(platform::json::OrderedValue& json, Hotkey hotkey);
void from_json(const platform::json::Value& json, Hotkey& hotkey);

}  // namespace talvoro

// By raw value.
template <>
struct std::hash<talvoro::Hotkey> {
    std::size_t operator()(talvoro::Hotkey hotkey) const noexcept {
        return std::hash<std::string_view>()(talvoro::rawValue(hotkey));
    }
};
