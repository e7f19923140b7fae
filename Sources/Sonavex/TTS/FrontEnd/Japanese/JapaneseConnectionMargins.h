#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseMecabDictionary.h"

namespace sonavex {

// Whether a word of the lattice is beaten by another ending where it ends: whether the other's
// path costs less than the word's by more than the margin between their right context ids, the
// most by which a word of the other's id may connect worse than one of the word's to any word after
// them or to the text's end. Such a word is dearer after every word that may follow, so it is never
// on the cheapest path nor decides between paths of equal cost, and the lattice leaves it out.
//
// A pair's margin is drawn from the two ids' columns of the connection matrix the first time the
// pair is asked, and kept, as the columns are: a text of a few hundred ids draws its pairs in a
// few milliseconds over its first calls, and keeps a few kilobytes for each id. The tokenizer's
// lattices share one of these: any thread, without a lock, as racing threads draw the same values.
class JapaneseConnectionMargins {
  public:
    // The dictionary must outlive the margins.
    explicit JapaneseConnectionMargins(const JapaneseMecabDictionary& dictionary);
    ~JapaneseConnectionMargins();
    JapaneseConnectionMargins(const JapaneseConnectionMargins&) = delete;
    JapaneseConnectionMargins& operator=(const JapaneseConnectionMargins&) = delete;

    // Whether an id lies inside the matrix, where margins are drawn.
    bool inside(std::int32_t id) const { return id >= 0 && id < size_; }

    // The margin from `from` to `to`, both inside the matrix.
    std::int32_t margin(std::int32_t from, std::int32_t to) const {
        std::atomic<std::int32_t>* row =
            rows_[static_cast<std::size_t>(to)].load(std::memory_order_acquire);
        const std::int32_t kept = row ? row[from].load(std::memory_order_relaxed) : std::int32_t{0};
        return kept > 0 ? kept - 1 : draw(from, to);
    }

    // Whether a word of right context id `right`, whose path costs `cost` up to its end, is
    // beaten by a word ending where it ends, of right context id `other`, whose path costs
    // `otherCost`: dearer after every word that may follow, so never on the cheapest path nor
    // deciding between paths of equal cost. Never for an id outside the matrix.
    bool beaten(std::int32_t right, std::int64_t cost, std::int32_t other,
                std::int64_t otherCost) const {
        return otherCost < cost && inside(right) && inside(other) &&
               otherCost + margin(other, right) < cost;
    }

  private:
    // Draws the margin from `from` to `to` and keeps it.
    std::int32_t draw(std::int32_t from, std::int32_t to) const;
    // The matrix's column of an id, read once and kept.
    const std::int16_t* column(std::int32_t id) const;

    const JapaneseMecabDictionary& dictionary_;
    std::int32_t size_ = 0;
    // For each id, the margins to it from every id, each one more than the margin: 0 is not
    // drawn yet.
    std::unique_ptr<std::atomic<std::atomic<std::int32_t>*>[]> rows_;
    std::unique_ptr<std::atomic<std::int16_t*>[]> columns_;
};

}  // namespace sonavex
