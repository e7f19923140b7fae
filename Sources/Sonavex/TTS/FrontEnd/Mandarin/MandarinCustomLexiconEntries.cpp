/*
 * Stores words and their readings in parallel: a word's number in the index also selects its end
 * offset, and two neighbouring offsets bound its slice of the shared token array. Adding a word
 * must therefore extend the index, the tokens and the offsets together. Lookups go from word to
 * number to slice, and hand out views into the token array except where a copy is made explicitly.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinCustomLexiconEntries.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace sonavex {

MandarinCustomLexiconEntries::MandarinCustomLexiconEntries(
    std::initializer_list<std::pair<std::string, std::vector<Token>>> entries) {
    reserve(entries.size());
    for (const auto& [word, tokens] : entries) {
        emplace(word, tokens);
    }
}

MandarinCustomLexiconEntries::MandarinCustomLexiconEntries(MandarinWordIndex words,
                                                           std::vector<Token> tokens,
                                                           std::vector<std::uint32_t> readingEnds)
    : words_(std::move(words)), tokens_(std::move(tokens)), readingEnds_(std::move(readingEnds)) {
    // Checks the members, as the parameters are moved from. Ascending ends with the last equal to
    // the token count keep every slice in range. Equal neighbours are allowed and mean an empty
    // reading: lengths 2, 0 and 3 give the ends 2, 2 and 5.
    const bool endsFit =
        readingEnds_.size() == words_.size() &&
        (readingEnds_.empty() ? tokens_.empty() : readingEnds_.back() == tokens_.size()) &&
        std::is_sorted(readingEnds_.begin(), readingEnds_.end());
    if (!endsFit) {
        throw std::invalid_argument(
            "MandarinCustomLexiconEntries: readings do not fit the words and tokens");
    }
}

void MandarinCustomLexiconEntries::reserve(std::size_t words) {
    words_.reserve(size() + words);
    readingEnds_.reserve(size() + words);
}

bool MandarinCustomLexiconEntries::emplace(std::string_view word, std::span<const Token> tokens) {
    // Subtracting from the limit avoids overflow in the sum. It runs before the word is inserted,
    // so this throw cannot leave a word without an end offset, and it keeps the cast below
    // lossless.
    if (tokens.size() > std::numeric_limits<std::uint32_t>::max() - tokens_.size()) {
        throw std::length_error("MandarinCustomLexiconEntries: too many tokens");
    }
    // std::less orders unrelated pointers reliably, which the built-in < does not promise. The
    // copy lies outside tokens_, so the nested call does not come back here.
    const Token* const held = tokens_.data();
    if (!tokens.empty() && !std::less<const Token*>{}(tokens.data(), held) &&
        std::less<const Token*>{}(tokens.data(), held + tokens_.size())) {
        // A reading of these entries themselves, which growing the tokens would move.
        const std::vector<Token> copied(tokens.begin(), tokens.end());
        return emplace(word, copied);
    }
    // A word already present leaves before any token is appended, which keeps one offset per word.
    if (!words_.insert(word).second) {
        return false;
    }
    tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
    readingEnds_.push_back(static_cast<std::uint32_t>(tokens_.size()));
    return true;
}

std::optional<std::span<const MandarinCustomLexiconEntries::Token>>
MandarinCustomLexiconEntries::find(std::string_view word) const {
    const auto number = words_.find(word);
    if (!number) {
        return std::nullopt;
    }
    return readingOf(*number);
}

std::vector<MandarinCustomLexiconEntries::Token> MandarinCustomLexiconEntries::at(
    std::string_view word) const {
    const auto reading = find(word);
    if (!reading) {
        throw std::out_of_range("MandarinCustomLexiconEntries: no such word");
    }
    return std::vector<Token>(reading->begin(), reading->end());
}

// Words are unique on both sides, so with equal sizes it is enough to find each word of this one
// in the other with the same tokens.
bool MandarinCustomLexiconEntries::operator==(const MandarinCustomLexiconEntries& other) const {
    if (size() != other.size()) {
        return false;
    }
    return std::all_of(begin(), end(), [&](const Entry& entry) {
        const auto reading = other.find(entry.word);
        return reading && std::ranges::equal(*reading, entry.tokens);
    });
}

}  // namespace sonavex
