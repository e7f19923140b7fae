#pragma once

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "Platform/System/PlainOptional.h"

namespace platform::text {

// What `wholeNumber` answers where its quick sum does not, read by std::from_chars, as a plain
// pair (PlainOptional.h).
template <typename Number>
system::PlainOptional<Number> parsedWholeNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return {};
    }
    return {value, true};
}

// The whole text read as a number of the type, in the form std::from_chars reads: decimal
// digits, a leading '-' where the type has negative values, and for floating-point types a
// fraction and an exponent. None when the text is empty, holds anything more, or names a
// value the type cannot hold. Inline, so that the number it gives stays in registers: the
// number readers ask it of the digits of nearly every number they read.
template <typename Number>
[[gnu::always_inline]] inline std::optional<Number> wholeNumber(std::string_view text) {
    // A few ASCII digits, what readers of numbers parse most, cannot overflow the type: they are
    // added up at once, without the general parse's checks.
    if constexpr (std::is_integral_v<Number>) {
        if (!text.empty() && text.size() <= std::numeric_limits<Number>::digits10) {
            Number value = 0;
            std::size_t at = 0;
            for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
                value = static_cast<Number>(value * 10 + (text[at] - '0'));
            }
            if (at == text.size()) {
                return value;
            }
        }
    }
    return parsedWholeNumber<Number>(text).optional();
}

// As `wholeNumber`, and also with one '+' before the digits (though not before a '-').
template <typename Number>
std::optional<Number> wholeNumberAllowingPlus(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    return wholeNumber<Number>(text);
}

// The whole text read as a single-precision number the way the C library's strtof reads one
// in the C locale, whatever the process's locale: decimal or hexadecimal ("0x1p3") notation,
// an optional sign, "inf", "infinity" and "nan" in any letter case; a value beyond the range
// gives an infinity. None when the text is empty, starts with white space (which strtof
// would skip), holds a NUL, or has anything left over.
std::optional<float> cLocaleFloat(std::string_view text);

}  // namespace platform::text
