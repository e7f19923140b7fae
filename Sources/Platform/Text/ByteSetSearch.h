#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::text {

// A set of bytes a text is searched for, as two tables of sixteen entries each that a vector of
// bytes looks itself up in at once: a byte is in the set when the entry of its low four bits and
// the entry of its high four bits share a bit. Each bit stands for the high halves whose bytes
// are in the set with the same low halves, so a set is told this way where its high halves
// fall in at most eight such kinds, as the stops of a reading loop do.
struct ByteSet {
    std::array<bool, 256> members{};
    std::array<std::uint8_t, 16> byLowHalf{};
    std::array<std::uint8_t, 16> byHighHalf{};
    // Whether the tables tell the set: where not, it is searched for a byte at a time.
    bool toldByHalves = false;
};

constexpr ByteSet byteSetOf(const std::array<bool, 256>& members) {
    ByteSet set;
    set.members = members;
    // The low halves in the set under each high half, one bit a low half.
    std::array<std::uint16_t, 16> lowHalvesUnder{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (members[byte]) {
            lowHalvesUnder[byte >> 4] |= static_cast<std::uint16_t>(1U << (byte & 0x0F));
        }
    }
    std::array<std::uint16_t, 8> kinds{};
    std::size_t kindCount = 0;
    for (std::size_t high = 0; high < 16; ++high) {
        if (lowHalvesUnder[high] == 0) {
            continue;
        }
        std::size_t kind = 0;
        while (kind < kindCount && kinds[kind] != lowHalvesUnder[high]) {
            ++kind;
        }
        if (kind == kindCount) {
            if (kindCount == kinds.size()) {
                return set;
            }
            kinds[kindCount++] = lowHalvesUnder[high];
        }
        set.byHighHalf[high] = static_cast<std::uint8_t>(1U << kind);
        for (std::size_t low = 0; low < 16; ++low) {
            if ((lowHalvesUnder[high] >> low & 1U) != 0) {
                set.byLowHalf[low] |= static_cast<std::uint8_t>(1U << kind);
            }
        }
    }
    set.toldByHalves = true;
    return set;
}

// The search a byte at a time, and with 256-bit vectors, which only a processor that has them
// may run; tests hold the two to the same answers.
std::size_t firstOfByteSetByBytes(std::string_view text, std::size_t from, const ByteSet& set);
std::size_t firstOfByteSetWith256BitVectors(std::string_view text, std::size_t from,
                                            const ByteSet& set);

// Whether this processor has 256-bit vectors, asked once when the program starts (false before
// then, which only makes a search go a byte at a time).
extern const bool searchesByteSetsWithVectors;

// Where the first byte of the set stands in the text from `from` on; the text's size where none
// does. A vector of bytes at a time where the processor has 256-bit vectors and the set is told
// by its halves. Inline, as a reading loop asks it every few words.
inline std::size_t firstOfByteSet(std::string_view text, std::size_t from, const ByteSet& set) {
    return searchesByteSetsWithVectors && set.toldByHalves
               ? firstOfByteSetWith256BitVectors(text, from, set)
               : firstOfByteSetByBytes(text, from, set);
}

}  // namespace platform::text
