#include "Platform/Text/UnicodeScalars.h"

#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "Platform/Text/StarterGapScan.h"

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

// What a byte outside ASCII starts: the length of its sequence and the range its second byte
// must fall in, which shuts out overlong forms, surrogates and values past U+10FFFF.
struct LeadByte {
    std::ptrdiff_t length;
    std::uint8_t lowestSecond;
    std::uint8_t highestSecond;
};

constexpr LeadByte leadByte(int lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3, static_cast<std::uint8_t>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<std::uint8_t>(lead == 0xED ? 0x9F : 0xBF)};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4, static_cast<std::uint8_t>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<std::uint8_t>(lead == 0xF4 ? 0x8F : 0xBF)};
    }
    // A byte that starts no sequence: a range nothing falls in.
    return {2, 0xFF, 0x00};
}

constexpr std::array<LeadByte, 256> leadBytes = [] {
    std::array<LeadByte, 256> table{};
    for (int lead = 0; lead < 256; ++lead) {
        table[static_cast<std::size_t>(lead)] = leadByte(lead);
    }
    return table;
}();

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
    // Written out rather than decoded scalar by scalar: the check runs over every word a
    // dictionary gives and every text a reader is handed. A text of a line or more is told a
    // vector of bytes at a time where the processor can, as fast in Chinese or Japanese as in
    // ASCII; a shorter one here, where ASCII passes eight bytes at once and a longer sequence is
    // told by its lead byte's entry in one table.
    constexpr std::size_t toldByVectorsFrom = 64;
    if (text.size() >= toldByVectorsFrom && processorHas256BitVectors()) {
        return isWellFormedUTF8With256BitVectors(text);
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = at + text.size();
    const auto continuation = [](std::uint8_t byte) { return (byte & 0xC0) == 0x80; };
    const auto eightASCII = [](const std::uint8_t* bytes) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, bytes, sizeof eight);
        return (eight & 0x8080808080808080U) == 0;
    };
    while (at < end) {
        const std::uint8_t lead = *at;
        if (lead < 0x80) {
            ++at;
            while (end - at >= 8 && eightASCII(at)) {
                at += 8;
            }
            continue;
        }
        const LeadByte rule = leadBytes[lead];
        if (end - at < rule.length || at[1] < rule.lowestSecond || at[1] > rule.highestSecond) {
            return false;
        }
        if (rule.length > 2 && !continuation(at[2])) {
            return false;
        }
        if (rule.length > 3 && !continuation(at[3])) {
            return false;
        }
        at += rule.length;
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
