#include "Platform/Text/Trimming.h"

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace platform::text {

std::string_view trimmingCharacters(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::u32string_view trimmingScalars(std::u32string_view scalars, bool (*trims)(char32_t)) {
    while (!scalars.empty() && trims(scalars.front())) {
        scalars.remove_prefix(1);
    }
    while (!scalars.empty() && trims(scalars.back())) {
        scalars.remove_suffix(1);
    }
    return scalars;
}

std::string collapsingWhiteSpace(std::string_view text) {
    std::string result;
    bool pendingSpace = false;
    for (const char32_t scalar : unicodeScalars(text)) {
        if (isWhiteSpace(scalar)) {
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) {
            result += ' ';
        }
        pendingSpace = false;
        result += utf8(scalar);
    }
    return result;
}

}  // namespace platform::text
