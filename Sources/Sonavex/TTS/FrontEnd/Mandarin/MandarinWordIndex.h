#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavex {

// Distinct words (any byte strings, the empty one included), numbered 0, 1, 2... in the order
// they were added, and found by their bytes.
//
// The words' bytes lie back to back in one buffer, with where each ends; an open-addressed
// table (linear probing, a power of two of slots, at most half of them used) holds for each
// word its number and the upper half of its hash, so a probe that meets another word rarely
// reads that word's bytes. A lexicon of many short words thus costs a few allocations rather
// than two per word. A value; a const index may be read from any thread.
class MandarinWordIndex {
  public:
    using Number = std::uint32_t;

    // Room for `words` words in all (and `bytes` bytes of them) without growing.
    void reserve(std::size_t words, std::size_t bytes = 0);

    // The word's number, and whether it was added now (with the next number) rather than found.
    // Throws std::length_error when the index would pass 2^32 - 2 words or 2^32 - 1 bytes.
    std::pair<Number, bool> insert(std::string_view word);

    // Adds the words in order, as `insert` one by one would, and stops at the first word that
    // is there already (added before, or earlier in `words`): its position in `words`, the
    // words before it added. Each word's slot is asked of memory a few words ahead of its
    // turn, so building a large index waits for memory once rather than once per word.
    std::optional<std::size_t> insertAll(std::span<const std::string_view> words);

    std::optional<Number> find(std::string_view word) const;

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The word numbered `number` (below `size()`), valid until the index changes.
    std::string_view word(Number number) const {
        const std::uint32_t start = number == 0 ? 0 : ends_[number - 1];
        return std::string_view(bytes_).substr(start, ends_[number] - start);
    }

  private:
    // The slot holding the word, or the empty slot where it would go; the table is not empty.
    std::size_t slotOf(std::string_view word, std::uint64_t hash) const;
    // Adds the word to the empty slot `slotOf` gave for it.
    Number add(std::string_view word, std::uint64_t hash, std::size_t slot);
    // A table of `slots` slots (a power of two) holding every word.
    void rebuild(std::size_t slots);

    std::string bytes_;
    // Where each word ends in `bytes_`; a word starts where the one before it ends.
    std::vector<std::uint32_t> ends_;
    // 0 for an empty slot, else the upper half of the word's hash and its number plus one.
    std::vector<std::uint64_t> slots_;
};

}  // namespace sonavex
