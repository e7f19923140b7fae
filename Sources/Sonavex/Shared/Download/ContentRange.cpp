/*
 * Splits a Content-Range header value into its range and complete length and checks that the two
 * agree. Digits are checked before conversion, so signs and spaces are refused instead of being
 * left to the number parser. The last position is used only for checking and is not part of the
 * result.
 */
#include "Sonavex/Shared/Download/ContentRange.h"

#include <algorithm>

#include "Platform/Text/NumberParsing.h"

namespace sonavex {

namespace {

// Decimal digits only: no sign, no space.
std::optional<std::int64_t> unsignedNumber(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char character) {
            return character >= '0' && character <= '9';
        })) {
        return std::nullopt;
    }
    return platform::text::wholeNumber<std::int64_t>(text);
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
    constexpr std::string_view kUnit = "bytes ";
    if (!value.starts_with(kUnit)) {
        return std::nullopt;
    }
    value.remove_prefix(kUnit.size());
    while (value.ends_with('/')) {
        value.remove_suffix(1);
    }
    // Splits at the first slash. A further slash inside the value ends up in the length part and
    // fails the digit check.
    const auto slash = value.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto range = value.substr(0, slash);
    const auto complete = value.substr(slash + 1);
    ContentRange parsed;
    if (complete != "*") {
        parsed.complete = unsignedNumber(complete);
        if (!parsed.complete) {
            return std::nullopt;
        }
    }
    if (range == "*") {
        return parsed.complete ? std::optional(parsed) : std::nullopt;
    }
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    // A leading minus, as in "-5-9", leaves an empty first number, which is refused.
    const auto first = unsignedNumber(range.substr(0, dash));
    const auto last = unsignedNumber(range.substr(dash + 1));
    // Positions count from zero, so a complete length of 10 allows 9 as the highest last position:
    // "5-9/10" passes and "5-10/10" does not.
    if (!first || !last || *last < *first || (parsed.complete && *last >= *parsed.complete)) {
        return std::nullopt;
    }
    parsed.first = first;
    return parsed;
}

}  // namespace sonavex
