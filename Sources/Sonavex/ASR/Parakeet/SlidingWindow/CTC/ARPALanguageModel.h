#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/WordPairTable.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// A word-level bigram language model read from an ARPA file: the unigrams and bigrams with
// their log-probabilities and back-off weights, in natural logarithms. Higher orders are not
// kept. An immutable value once loaded; it may be shared between threads.
struct ARPALanguageModel {
    struct Entry {
        float logProb = 0;
        float backoff = 0;

        bool operator==(const Entry&) const = default;
    };

    // Words are looked up by any text, without making a string of it first.
    struct WordHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view word) const {
            return std::hash<std::string_view>{}(word);
        }
    };
    template <typename Value>
    using WordMap = std::unordered_map<std::string, Value, WordHash, std::equal_to<>>;

    // ln 10: the file's base-10 logarithms times this are natural ones.
    static constexpr float log10ToNat = 2.3025851f;
    // The log-probability of a word the model does not know.
    static constexpr float unkLogProb = -23.026f;

    // The "\1-grams:" section, by word.
    WordMap<Entry> unigrams{};
    // The "\2-grams:" section, by first and second word.
    WordPairTable<Entry> bigrams{};

    // The engine's logger for language models (category "ARPALanguageModel").
    static const AppLogger& logger();

    // Reads the file a line at a time (it is never held whole) up to "\end\" or its end.
    // Section headers ("\1-grams:") select where entries go; entries are tab-separated fields:
    // the base-10 log-probability, the words of the entry, and an optional back-off weight (0
    // when it is missing or unreadable). A line whose first field is no number is logged as a
    // warning and skipped; entries of other sections, and entries with too few fields, are
    // ignored; a later entry replaces an earlier one for the same words. A line that is not
    // UTF-8 ends the reading: what was read before it is kept, and a warning names the line.
    // Throws ARPAError::cannotOpen when the file cannot be opened, and the file system's error
    // when reading it fails.
    static ARPALanguageModel load(const std::filesystem::path& file);

    // The natural-log score of `word` after `prev`: the bigram's log-probability when the
    // model has the pair; otherwise the unigram's log-probability (unkLogProb for a word it
    // does not know) plus the back-off weight of `prev` (0 without one, or for an unknown one).
    float score(std::string_view word, const std::optional<std::string>& prev = std::nullopt) const;
};

}  // namespace sonavex
