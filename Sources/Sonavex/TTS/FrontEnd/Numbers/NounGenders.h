#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

// The gender of the noun a number counts, looked up in a language's tables kept as data. Pure;
// any thread.
namespace sonavex::Numbers {

// One language's tables, with their nouns indexed once so that a word costs a few hash lookups
// however long the lists grow. The lists must outlive the table.
class NounGenderTable {
  public:
    // Feminine nouns that no feminine ending marks, masculine nouns with a feminine ending, and
    // the endings that mark a feminine noun.
    NounGenderTable(std::span<const std::string_view> feminineNouns,
                    std::span<const std::string_view> masculineNouns,
                    std::span<const std::string_view> feminineEndings);

    // Whether a word is feminine, given the singular forms it may have (itself first, then
    // without each plural ending the language has; an empty form is none): a listed masculine
    // noun is masculine and a listed feminine one feminine, form by form, before any ending
    // counts.
    bool isFeminine(std::span<const std::string_view> singulars) const;

  private:
    // Each listed noun and whether it is feminine.
    std::unordered_map<std::string_view, bool> listedNouns_;
    // The endings indexed by their last byte: those that end with a byte are the ones of
    // `endingsByLastByte_` from `firstEndingOfByte_[byte]` to `firstEndingOfByte_[byte + 1]`. A
    // word is compared only with the endings its last byte can end, and with none at all when no
    // ending ends with that byte.
    std::vector<std::string_view> endingsByLastByte_;
    std::array<std::uint16_t, 257> firstEndingOfByte_{};
};

}  // namespace sonavex::Numbers
