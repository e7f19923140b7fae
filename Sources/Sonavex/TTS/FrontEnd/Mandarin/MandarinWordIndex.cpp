/*
 * Numbers byte strings and finds them again through a hash table. A lookup hashes the word, then
 * walks from the slot its low bits pick until it meets the word or an empty slot. Insertion grows
 * the table before that walk, since growing moves the slots, and then fills the empty slot found.
 * The bulk path reserves for all its words up front, so the slots it prefetches stay where they
 * are.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinWordIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace sonavex {

namespace {

constexpr std::uint64_t tagMask = 0xFFFF'FFFF'0000'0000ULL;
constexpr std::size_t smallestTable = 16;
// The largest number is thus 2^32 - 3, and that number plus one still fits the lower half of a
// slot without touching the tag.
constexpr std::size_t mostWords = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr std::size_t mostBytes = std::numeric_limits<std::uint32_t>::max();

std::uint64_t load64(const char* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t load32(const char* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A hash of the bytes eight at a time, the last one to eight read whole (overlapping reads for
// four or more), with the length mixed in first; a multiply-xorshift finish spreads every bit
// over both halves, the lower picking the slot and the upper kept as its tag.
std::uint64_t wordHash(std::string_view word) {
    const char* bytes = word.data();
    std::size_t left = word.size();
    std::uint64_t hash = 0x9E37'79B9'7F4A'7C15ULL * (left + 1);
    // Stops with one to eight bytes left unless the word is empty: 8 bytes skip the loop, 9 leave
    // 1.
    for (; left > 8; bytes += 8, left -= 8) {
        hash = (hash ^ load64(bytes)) * 0xBF58'476D'1CE4'E5B9ULL;
        hash ^= hash >> 29;
    }
    std::uint64_t last = 0;
    if (left >= 4) {
        // For 6 bytes this reads bytes 0 to 3 and 2 to 5, covering the tail without reading past
        // the word.
        last = load32(bytes) | load32(bytes + left - 4) << 32;
    } else if (left > 0) {
        const auto byteAt = [&](std::size_t index) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[index]));
        };
        // The three picks cover every byte of a short tail: indices 0, 0, 0 for one byte, 0, 1, 1
        // for two and 0, 1, 2 for three.
        last = byteAt(0) | byteAt(left / 2) << 8 | byteAt(left - 1) << 16;
    }
    hash = (hash ^ last) * 0x94D0'49BB'1331'11EBULL;
    hash ^= hash >> 31;
    hash *= 0xBF58'476D'1CE4'E5B9ULL;
    return hash ^ (hash >> 29);
}

std::size_t tableFor(std::size_t words) {
    // Up to 8 words get 16 slots; 9 words need 18, rounded up to 32.
    return std::bit_ceil(std::max(smallestTable, 2 * std::min(words, mostWords)));
}

}  // namespace

void MandarinWordIndex::reserve(std::size_t words, std::size_t bytes) {
    ends_.reserve(std::min(words, mostWords));
    bytes_.reserve(std::min(bytes, mostBytes));
    if (tableFor(words) > slots_.size()) {
        rebuild(tableFor(words));
    }
}

std::size_t MandarinWordIndex::slotOf(std::string_view word, std::uint64_t hash) const {
    const std::uint64_t tag = hash & tagMask;
    const std::size_t mask = slots_.size() - 1;
    // The walk ends because at least half the slots are empty. The mask wraps it at the table's
    // end, which needs a power of two.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t held = slots_[slot];
        if (held == 0 ||
            ((held & tagMask) == tag && this->word(static_cast<Number>(held - 1)) == word)) {
            return slot;
        }
    }
}

// Words keep their numbers; just the slots are refilled. The hashes are computed again because a
// slot keeps the upper half alone, while its place comes from the lower bits.
void MandarinWordIndex::rebuild(std::size_t slots) {
    slots_.assign(slots, 0);
    for (Number number = 0; number < size(); ++number) {
        const std::uint64_t hash = wordHash(word(number));
        slots_[slotOf(word(number), hash)] = (hash & tagMask) | (number + 1ULL);
    }
}

MandarinWordIndex::Number MandarinWordIndex::add(std::string_view word, std::uint64_t hash,
                                                 std::size_t slot) {
    // Checked before anything is written, so a refused word leaves the index as it was.
    if (size() >= mostWords || word.size() > mostBytes - bytes_.size()) {
        throw std::length_error("MandarinWordIndex: too many words or bytes");
    }
    bytes_.append(word);
    const auto number = static_cast<Number>(size());
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    slots_[slot] = (hash & tagMask) | (number + 1ULL);
    return number;
}

std::pair<MandarinWordIndex::Number, bool> MandarinWordIndex::insert(std::string_view word) {
    // Makes room for one more word, whether or not this one proves new. With 16 slots the eighth
    // word still fits and the ninth moves to 32; the first builds the table.
    if (2 * (size() + 1) > slots_.size()) {
        rebuild(tableFor(size() + 1));
    }
    const std::uint64_t hash = wordHash(word);
    const std::size_t slot = slotOf(word, hash);
    if (slots_[slot] != 0) {
        return {static_cast<Number>(slots_[slot] - 1), false};
    }
    return {add(word, hash, slot), true};
}

std::optional<std::size_t> MandarinWordIndex::insertAll(std::span<const std::string_view> words) {
    std::size_t bytes = 0;
    for (const std::string_view word : words) {
        bytes += word.size();
    }
    // Builds a table even for an empty list, so the mask below is valid, and no rebuild happens
    // during the loops.
    reserve(size() + words.size(), bytes_.size() + bytes);
    // The hashes of the next `ahead` words, by position modulo `ahead`.
    constexpr std::size_t ahead = 16;
    std::array<std::uint64_t, ahead> hashes{};
    const std::size_t mask = slots_.size() - 1;
    const auto announce = [&](std::size_t position) {
        hashes[position % ahead] = wordHash(words[position]);
        __builtin_prefetch(&slots_[hashes[position % ahead] & mask]);
    };
    for (std::size_t position = 0; position < std::min(ahead, words.size()); ++position) {
        announce(position);
    }
    for (std::size_t position = 0; position < words.size(); ++position) {
        // Taken before the next announcement, which overwrites the same cell: positions 3 and 19
        // both use cell 3.
        const std::uint64_t hash = hashes[position % ahead];
        if (position + ahead < words.size()) {
            announce(position + ahead);
        }
        const std::size_t slot = slotOf(words[position], hash);
        if (slots_[slot] != 0) {
            return position;
        }
        add(words[position], hash, slot);
    }
    return std::nullopt;
}

std::optional<MandarinWordIndex::Number> MandarinWordIndex::find(std::string_view word) const {
    // slotOf needs at least one slot to probe, and an index never filled or reserved has none.
    if (slots_.empty()) {
        return std::nullopt;
    }
    const std::uint64_t held = slots_[slotOf(word, wordHash(word))];
    if (held == 0) {
        return std::nullopt;
    }
    return static_cast<Number>(held - 1);
}

}  // namespace sonavex
