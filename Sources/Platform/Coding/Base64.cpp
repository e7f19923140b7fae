/*
 * Turns bytes into padded Base64 text and back, with both directions built on one alphabet string.
 * The encoder indexes that string directly; the decoder uses its inverse, a table computed at
 * compile time. Both pass each group of three bytes through the low 24 bits of an integer as four
 * 6-bit values, and the decoder gives up on the whole text at the first malformed group.
 */
#include "Platform/Coding/Base64.h"

#include <array>
#include <cstdint>

namespace platform::coding {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodingTable() {
    std::array<std::int8_t, 256> table{};
    // The padding sign keeps -1 as well, so a "=" anywhere but at the end of the last group fails
    // the lookup.
    table.fill(-1);
    for (std::size_t index = 0; index < kAlphabet.size(); ++index) {
        table[static_cast<unsigned char>(kAlphabet[index])] = static_cast<std::int8_t>(index);
    }
    return table;
}

constexpr auto kDecodingTable = makeDecodingTable();

}  // namespace

std::string base64Encoded(std::string_view bytes) {
    std::string text;
    // Every started group of three takes four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        const std::uint32_t group = static_cast<unsigned char>(bytes[index]) << 16 |
                                    static_cast<unsigned char>(bytes[index + 1]) << 8 |
                                    static_cast<unsigned char>(bytes[index + 2]);
        // "Man" packs to 0x4D616E, which splits into 19, 22, 5 and 46, written "TWFu".
        text.push_back(kAlphabet[group >> 18 & 0x3F]);
        text.push_back(kAlphabet[group >> 12 & 0x3F]);
        text.push_back(kAlphabet[group >> 6 & 0x3F]);
        text.push_back(kAlphabet[group & 0x3F]);
    }
    const std::size_t left = bytes.size() - index;
    if (left > 0) {
        // A lone "M" becomes 0x4D0000, giving 19 and 16, so "TQ==".
        std::uint32_t group = static_cast<unsigned char>(bytes[index]) << 16;
        if (left == 2) {
            group |= static_cast<unsigned char>(bytes[index + 1]) << 8;
        }
        text.push_back(kAlphabet[group >> 18 & 0x3F]);
        text.push_back(kAlphabet[group >> 12 & 0x3F]);
        text.push_back(left == 2 ? kAlphabet[group >> 6 & 0x3F] : '=');
        text.push_back('=');
    }
    return text;
}

std::optional<std::string> base64Decoded(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        std::size_t padding = 0;
        if (last) {
            padding = text[index + 3] == '=' ? (text[index + 2] == '=' ? 2 : 1) : 0;
        }
        std::uint32_t group = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            const bool padded = offset >= 4 - padding;
            const auto value = kDecodingTable[static_cast<unsigned char>(text[index + offset])];
            if (padded) {
                // The shift keeps the real bits at the top, where the byte extraction below
                // expects them.
                group <<= 6;
                continue;
            }
            if (value < 0) {
                return std::nullopt;
            }
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        // Bits that the padding drops must be zero, or two texts would decode alike.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(group >> 16 & 0xFF));
        if (padding < 2) {
            bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<char>(group & 0xFF));
        }
    }
    return bytes;
}

}  // namespace platform::coding
