#include "Platform/Text/UnicodeScalars.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace platform::text {

namespace {

void appendUTF8(std::string& text, char32_t scalar) {
    if (scalar > 0x10FFFF || U_IS_SURROGATE(scalar)) {
        scalar = replacementCharacter;
    }
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, scalar);
    text.append(bytes, static_cast<std::size_t>(length));
}

template <typename Visit>
void forEachScalar(std::string_view utf8, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::ptrdiff_t>(utf8.size());
    std::ptrdiff_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        U8_NEXT_OR_FFFD(bytes, index, length, scalar);
        visit(static_cast<char32_t>(scalar));
    }
}

}  // namespace

std::u32string unicodeScalars(std::string_view utf8) {
    std::u32string scalars;
    scalars.reserve(utf8.size());
    forEachScalar(utf8, [&](char32_t scalar) { scalars.push_back(scalar); });
    return scalars;
}

char32_t firstScalar(std::string_view utf8) {
    if (utf8.empty()) {
        return replacementCharacter;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::ptrdiff_t index = 0;
    UChar32 scalar = 0;
    U8_NEXT_OR_FFFD(bytes, index, static_cast<std::ptrdiff_t>(utf8.size()), scalar);
    return static_cast<char32_t>(scalar);
}

std::size_t firstScalarLength(std::string_view utf8) {
    if (utf8.empty()) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::ptrdiff_t index = 0;
    UChar32 scalar = 0;
    U8_NEXT_OR_FFFD(bytes, index, static_cast<std::ptrdiff_t>(utf8.size()), scalar);
    return static_cast<std::size_t>(index);
}

std::string utf8(std::u32string_view scalars) {
    std::string text;
    text.reserve(scalars.size());
    for (const char32_t scalar : scalars) {
        appendUTF8(text, scalar);
    }
    return text;
}

std::string utf8(char32_t scalar) {
    std::string text;
    appendUTF8(text, scalar);
    return text;
}

std::string repairedUTF8(std::string_view utf8) {
    // Checking is cheaper than decoding and encoding again, and most text needs no repair.
    if (isASCII(utf8) || isWellFormedUTF8(utf8)) {
        return std::string(utf8);
    }
    std::string text;
    text.reserve(utf8.size());
    forEachScalar(utf8, [&](char32_t scalar) { appendUTF8(text, scalar); });
    return text;
}

bool isWellFormedUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::ptrdiff_t>(text.size());
    std::ptrdiff_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        if (scalar < 0) {
            return false;
        }
    }
    return true;
}

bool isASCII(std::string_view text) {
    // One pass without an early exit, which the compiler may run many bytes at a time.
    unsigned char seen = 0;
    for (const char byte : text) {
        seen |= static_cast<unsigned char>(byte);
    }
    return seen < 0x80;
}

}  // namespace platform::text
