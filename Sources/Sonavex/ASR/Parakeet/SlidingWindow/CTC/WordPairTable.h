#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// Values by pair of words, found from the two words without joining them. The words of every
// pair are kept one after the other in one block of text, and the table itself holds only
// where a pair's words lie and its value (open addressing, at most three quarters full), so
// it takes little more memory than the pairs' own text, however many distinct first words
// there are. Not safe to change from several threads; reads may share it.
template <typename Value>
class WordPairTable {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // How many pairs the table holds before it grows.
    std::size_t capacity() const { return slots_.size() / 4 * 3; }

    // Makes room for `pairs` pairs.
    void reserve(std::size_t pairs) {
        if (pairs > capacity()) {
            rebuild(std::bit_ceil(pairs / 3 * 4 + 4));
        }
    }

    // Stores the value under the pair, replacing an earlier one. A word longer than 4 GiB
    // cannot be held and is not stored.
    void insertOrAssign(std::string_view first, std::string_view second, Value value) {
        if (first.size() >= emptyLength || second.size() >= emptyLength) {
            return;
        }
        if (size_ + 1 > capacity()) {
            rebuild(std::max<std::size_t>(16, slots_.size() * 2));
        }
        Slot& slot = slots_[position(first, second)];
        if (slot.firstLength == emptyLength) {
            slot.textOffset = text_.size();
            slot.firstLength = static_cast<std::uint32_t>(first.size());
            slot.secondLength = static_cast<std::uint32_t>(second.size());
            text_.append(first);
            text_.append(second);
            ++size_;
        }
        slot.value = value;
    }

    // The value of the pair; null when the table does not hold it.
    const Value* find(std::string_view first, std::string_view second) const {
        if (size_ == 0) {
            return nullptr;
        }
        const Slot& slot = slots_[position(first, second)];
        return slot.firstLength == emptyLength ? nullptr : &slot.value;
    }

  private:
    static constexpr std::uint32_t emptyLength = std::numeric_limits<std::uint32_t>::max();

    struct Slot {
        std::uint64_t textOffset = 0;
        std::uint32_t firstLength = emptyLength;
        std::uint32_t secondLength = 0;
        Value value{};
    };

    // FNV-1a over both words with their lengths, then mixed, so that the low bits that pick
    // a slot depend on every byte.
    static std::uint64_t hash(std::string_view first, std::string_view second) {
        std::uint64_t value = 0xCBF29CE484222325ULL;
        const auto add = [&](std::string_view word) {
            for (const char byte : word) {
                value = (value ^ static_cast<unsigned char>(byte)) * 0x100000001B3ULL;
            }
            value = (value ^ word.size()) * 0x100000001B3ULL;
        };
        add(first);
        add(second);
        value ^= value >> 33;
        value *= 0xFF51AFD7ED558CCDULL;
        value ^= value >> 33;
        return value;
    }

    std::string_view firstOf(const Slot& slot) const {
        return std::string_view(text_).substr(slot.textOffset, slot.firstLength);
    }
    std::string_view secondOf(const Slot& slot) const {
        return std::string_view(text_).substr(slot.textOffset + slot.firstLength,
                                              slot.secondLength);
    }

    // The slot that holds the pair, or the empty one where it would go.
    std::size_t position(std::string_view first, std::string_view second) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t index = hash(first, second) & mask;; index = (index + 1) & mask) {
            const Slot& slot = slots_[index];
            if (slot.firstLength == emptyLength ||
                (firstOf(slot) == first && secondOf(slot) == second)) {
                return index;
            }
        }
    }

    void rebuild(std::size_t slotCount) {
        std::vector<Slot> old(slotCount);
        old.swap(slots_);
        const std::size_t mask = slotCount - 1;
        for (const Slot& slot : old) {
            if (slot.firstLength == emptyLength) {
                continue;
            }
            std::size_t index = hash(firstOf(slot), secondOf(slot)) & mask;
            while (slots_[index].firstLength != emptyLength) {
                index = (index + 1) & mask;
            }
            slots_[index] = slot;
        }
    }

    std::string text_;
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace sonavex
