#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconToken.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinWordIndex.h"

namespace sonavex {

// The words of a custom lexicon with their readings (`MandarinCustomLexicon::Entries`): one
// reading per word, its tokens in the order written. Words are kept in the order they were
// added, which is also the order of iteration; two entries are equal when they hold the same
// words with equal readings, whatever their order.
//
// Every word's bytes sit in one `MandarinWordIndex` and every reading's tokens back to back in
// one array, word n reading as the tokens from the end of word n - 1's reading to the end of
// its own, so a lexicon of a hundred thousand words is a handful of allocations. A value; a
// const one may be read from any thread.
class MandarinCustomLexiconEntries {
  public:
    using Token = MandarinCustomLexiconToken;

    // One word and its reading, views valid until the entries change.
    struct Entry {
        std::string_view word;
        std::span<const Token> tokens;
    };

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        Iterator() = default;
        Entry operator*() const { return entries_->entryAt(number_); }
        Iterator& operator++() {
            ++number_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++number_;
            return before;
        }
        bool operator==(const Iterator&) const = default;

      private:
        friend class MandarinCustomLexiconEntries;
        Iterator(const MandarinCustomLexiconEntries* entries, std::size_t number)
            : entries_(entries), number_(number) {}

        const MandarinCustomLexiconEntries* entries_ = nullptr;
        std::size_t number_ = 0;
    };
    using const_iterator = Iterator;

    MandarinCustomLexiconEntries() = default;
    // The entries given, the first reading of a word repeated kept.
    MandarinCustomLexiconEntries(
        std::initializer_list<std::pair<std::string, std::vector<Token>>> entries);
    // Takes words numbered in order and their readings back to back: word n reads as the tokens
    // from readingEnds[n - 1] (0 for the first word) to readingEnds[n]. Throws
    // std::invalid_argument unless there is one ascending end per word, the last the number of
    // tokens.
    MandarinCustomLexiconEntries(MandarinWordIndex words, std::vector<Token> tokens,
                                 std::vector<std::uint32_t> readingEnds);

    // Room for `words` more words without growing their index.
    void reserve(std::size_t words);
    // Adds the word with its reading unless the word is there already; whether it was added.
    // Throws std::length_error past 2^32 - 1 tokens or the limits of `MandarinWordIndex`.
    bool emplace(std::string_view word, std::span<const Token> tokens);

    std::size_t size() const { return words_.size(); }
    bool empty() const { return words_.empty(); }
    // The word's reading; nothing when the word is not there.
    std::optional<std::span<const Token>> find(std::string_view word) const;
    bool contains(std::string_view word) const { return words_.find(word).has_value(); }
    // A copy of the word's reading; std::out_of_range when the word is not there.
    std::vector<Token> at(std::string_view word) const;

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

    bool operator==(const MandarinCustomLexiconEntries& other) const;

  private:
    std::span<const Token> readingOf(MandarinWordIndex::Number number) const {
        const std::uint32_t start = number == 0 ? 0 : readingEnds_[number - 1];
        return std::span<const Token>(tokens_).subspan(start, readingEnds_[number] - start);
    }
    Entry entryAt(std::size_t number) const {
        const auto numbered = static_cast<MandarinWordIndex::Number>(number);
        return {words_.word(numbered), readingOf(numbered)};
    }

    MandarinWordIndex words_;
    std::vector<Token> tokens_;
    std::vector<std::uint32_t> readingEnds_;
};

}  // namespace sonavex
