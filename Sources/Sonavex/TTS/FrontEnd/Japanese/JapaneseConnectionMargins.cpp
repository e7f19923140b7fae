/*
 * Works out on demand how much worse one context id can connect than another, and keeps both the
 * matrix columns it reads and the results. A pair with no kept margin goes to draw, which fetches
 * the two columns, takes their largest difference and stores it in the row of the target id.
 * Arrays are published through atomic slots, so racing threads may repeat work but end up sharing
 * one array per slot.
 */
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseConnectionMargins.h"

#include <algorithm>

namespace sonavex {

namespace {

// Installs a freshly drawn array unless a racing thread installed its own first: the loser's is
// let go, and both read the one installed.
template <typename Element>
Element* installed(std::atomic<Element*>& slot, Element* drawn) {
    Element* expected = nullptr;
    // The release half publishes the array's contents to readers that load the slot with acquire;
    // on failure expected receives the pointer already there.
    if (slot.compare_exchange_strong(expected, drawn, std::memory_order_acq_rel)) {
        return drawn;
    }
    delete[] drawn;
    return expected;
}

}  // namespace

JapaneseConnectionMargins::JapaneseConnectionMargins(const JapaneseMecabDictionary& dictionary)
    : dictionary_(dictionary),
      size_(static_cast<std::int32_t>(dictionary.leftSize())),
      rows_(std::make_unique<std::atomic<std::atomic<std::int32_t>*>[]>(
          static_cast<std::size_t>(size_))),
      columns_(std::make_unique<std::atomic<std::int16_t*>[]>(static_cast<std::size_t>(size_))) {}

JapaneseConnectionMargins::~JapaneseConnectionMargins() {
    for (std::size_t id = 0; id < static_cast<std::size_t>(size_); ++id) {
        delete[] rows_[id].load(std::memory_order_relaxed);
        delete[] columns_[id].load(std::memory_order_relaxed);
    }
}

const std::int16_t* JapaneseConnectionMargins::column(std::int32_t id) const {
    std::atomic<std::int16_t*>& slot = columns_[static_cast<std::size_t>(id)];
    if (std::int16_t* kept = slot.load(std::memory_order_acquire)) {
        return kept;
    }
    const auto rows = static_cast<std::size_t>(dictionary_.rightSize());
    auto* drawn = new std::int16_t[rows];
    // Gathers one entry from each matrix row, so that comparing two ids later walks two contiguous
    // arrays.
    for (std::size_t left = 0; left < rows; ++left) {
        drawn[left] = static_cast<std::int16_t>(
            dictionary_.connectionRow(static_cast<std::int64_t>(left)).costInside(id));
    }
    return installed(slot, drawn);
}

std::int32_t JapaneseConnectionMargins::draw(std::int32_t from, std::int32_t to) const {
    const std::int16_t* worse = column(from);
    const std::int16_t* better = column(to);
    // A word whose left context id lies outside the matrix connects to both at 0.
    std::int32_t drawn = 0;
    for (std::size_t left = 0; left < static_cast<std::size_t>(dictionary_.rightSize()); ++left) {
        drawn = std::max(drawn, std::int32_t{worse[left]} - std::int32_t{better[left]});
    }
    std::atomic<std::atomic<std::int32_t>*>& slot = rows_[static_cast<std::size_t>(to)];
    std::atomic<std::int32_t>* row = slot.load(std::memory_order_acquire);
    if (row == nullptr) {
        // The empty parentheses zero the new row, which marks each of its pairs as not drawn.
        row = installed(slot, new std::atomic<std::int32_t>[static_cast<std::size_t>(size_)]());
    }
    // Kept one higher because 0 means not drawn: a largest gap of 500 against 300 gives 200,
    // stored as 201.
    row[from].store(drawn + 1, std::memory_order_relaxed);
    return drawn;
}

}  // namespace sonavex
