#pragma once

#include <string_view>

#include "Platform/Coding/JSON.h"

namespace platform::json {

// Parses a document as the system's JSON reader does without options: its top level must be an
// object or an array, and any other top level (a bare number, text, true, false or null) is a
// parse error like any malformed document.
inline Value parseDocument(std::string_view text) {
    Value value = Value::parse(text);
    if (!value.is_object() && !value.is_array()) {
        throw Value::parse_error::create(101, 1, "the top level is neither an object nor an array",
                                         nullptr);
    }
    return value;
}

}  // namespace platform::json
