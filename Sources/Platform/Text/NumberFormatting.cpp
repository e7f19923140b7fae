/*
 * Turns floating-point values into text, either as the shortest digits that read back to the same
 * value, through one template shared by float and double, or rounded to a given number of fraction
 * digits.
 */
#include "Platform/Text/NumberFormatting.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform::text {

namespace {

template <typename Number>
std::string format(Number value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    // Plain notation for the everyday range, scientific beyond it, like a language's
    // default description of a floating-point number.
    const Number magnitude = std::fabs(value);
    // Zero is kept out of the scientific branch, so 0 gives "0.0"; 0.00001 is below the range and
    // gives "1e-05".
    const bool scientific =
        magnitude != 0 && (magnitude < Number(1e-4) || magnitude >= Number(1e16));
    const auto result =
        scientific
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Fixed notation writes a whole value without a point, so 48000 comes out as "48000" and gains
    // ".0" here.
    if (!scientific && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

std::string shortestDecimal(double value) {
    return format(value);
}
std::string shortestDecimal(float value) {
    return format(value);
}

std::string fixedDecimal(double value, int fractionDigits) {
    // The first call only measures; the second may write one byte past size(), where the string's
    // own terminator stands.
    const int length = std::snprintf(nullptr, 0, "%.*f", fractionDigits, value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", fractionDigits, value);
    return text;
}

}  // namespace platform::text
