/*
 * Converts the dictation key to and from its raw string, and builds the JSON form on that same
 * pair of functions.
 */
#include "Talvoro/Hotkey.h"

#include <string>

#include "Platform/Coding/JSON.h"

namespace talvoro {

std::string_view rawValue(Hotkey hotkey) {
    switch (hotkey) {
        case Hotkey::fn:
            return "fn";
        case Hotkey::rightOption:
            return "rightOption";
    }
    // Reached only by a value outside the enumerators, which then reads as fn.
    return "fn";
}

std::optional<Hotkey> hotkeyFromRawValue(std::string_view rawValue) {
    // A new case must join this list as well as the switch above, or its own string decodes to
    // nothing.
    for (const Hotkey hotkey : {Hotkey::fn, Hotkey::rightOption}) {
        if (talvoro::rawValue(hotkey) == rawValue) {
            return hotkey;
        }
    }
    return std::nullopt;
}

void to_json(platform::json::OrderedValue& json, Hotkey hotkey) {
    json = std::string(rawValue(hotkey));
}

void from_json(const platform::json::Value& json, Hotkey& hotkey) {
    // Checked before get_ref, which needs a string; either throw leaves hotkey unchanged.
    if (!json.is_string()) {
        throw platform::json::Value::type_error::create(
            302, std::string("a dictation key must be a string, not ") + json.type_name(), &json);
    }
    const auto decoded = hotkeyFromRawValue(json.get_ref<const std::string&>());
    if (!decoded) {
        throw platform::json::Value::out_of_range::create(
            406, "\"" + json.get<std::string>() + "\" names no dictation key", &json);
    }
    hotkey = *decoded;
}

}  // namespace talvoro
