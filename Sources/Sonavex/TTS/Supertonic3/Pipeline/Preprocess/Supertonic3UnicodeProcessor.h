#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Turns one chunk of text into what the Supertonic-3 models read: the text normalised and
// wrapped in its language's tags, then mapped scalar by scalar through the code-point index
// table ("unicode_indexer.json") into a row of exactly 128 ids with its mask.
namespace sonavex {

class Supertonic3UnicodeProcessor {
  public:
    // One id row and one mask row per text, 128 values each.
    struct Encoded {
        std::vector<std::vector<std::int64_t>> ids;
        std::vector<std::vector<float>> mask;
    };

    // `indexer`[p] is the id of the scalar whose value is p.
    explicit Supertonic3UnicodeProcessor(std::vector<std::int64_t> indexer)
        : indexer_(std::move(indexer)) {}

    // For each pair in order: the language must be one of the available codes, exactly
    // (Supertonic3Error unsupportedLanguage before its text is read); the text is preprocessed
    // (emptyText when nothing is left, which the tags prevent). Ids: a row of 128 zeros in which
    // the first min(scalars, 128) positions take the table's id of their scalar, -1 beyond the
    // table; the mask has 1 at those positions. Scalars past the 128th are not encoded: callers
    // that must not lose words measure the processed length first. `texts` and `languages` have
    // equal sizes.
    Encoded encode(const std::vector<std::string>& texts,
                   const std::vector<std::string>& languages) const;

    // The text the models read, in this order: a space put between a decimal digit and a vulgar
    // fraction right after it ("1½" as "1 ½", so that it reads one and a half, not
    // eleven halves); compatibility decomposition (NFKD); emoji removed
    // (U+1F1E6–1F1FF, 2600–26FF, 2700–27BF, 1F300–1F64F, 1F680–1F6FF, 1F700–1F7FF, 1F800–1F9FF,
    // 1FA00–1FAFF); dashes to "-", curly and accent quotes to plain ones, "_ [ ] | / # → ←" to a
    // space; "♥ ☆ ♡ © \" removed; "@" to " at ", "e.g.," to "for example, ", "i.e.," to
    // "that is, "; a space before , . ! ? ; : ' dropped; runs of one quote character collapsed
    // to one; white-space runs to one space; trimmed; "." appended unless the text is empty or
    // ends in closing punctuation; wrapped as "<lang>" + text + "</lang>". Ill-formed UTF-8
    // reads as U+FFFD. Never fails.
    static std::string preprocess(std::string_view text, std::string_view language);
    // The same as scalars, what encode and length checks count.
    static std::u32string preprocessedScalars(std::string_view text, std::string_view language);

    // Supertonic3Error unsupportedLanguage unless the code is one of the available ones.
    static void requireSupportedLanguage(std::string_view language);

    // One row of `maxLen` values per length: 1 below min(length, maxLen), 0 after.
    static std::vector<std::vector<float>> mask(const std::vector<std::int64_t>& lengths,
                                                std::int64_t maxLen);

    const std::vector<std::int64_t>& indexer() const { return indexer_; }

  private:
    std::vector<std::int64_t> indexer_;
};

}  // namespace sonavex
