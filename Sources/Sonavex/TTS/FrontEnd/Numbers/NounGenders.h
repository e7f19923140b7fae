#pragma once

#include <span>
#include <string>
#include <string_view>

// The gender of the noun a number counts, looked up in a language's tables kept as data. Pure;
// any thread.
namespace sonavex::Numbers {

// One language's tables.
struct NounGenderTable {
    // Feminine nouns that no feminine ending marks.
    std::span<const std::string_view> feminineNouns;
    // Masculine nouns with a feminine ending.
    std::span<const std::string_view> masculineNouns;
    // The endings that mark a feminine noun.
    std::span<const std::string_view> feminineEndings;
};

// Whether a word is feminine by the table, given the singular forms it may have (itself first,
// then without each plural ending the language has; an empty form is none): a listed masculine
// noun is masculine and a listed feminine one feminine, form by form, before any ending counts.
bool isFeminineByTable(const NounGenderTable& table, std::span<const std::string> singulars);

}  // namespace sonavex::Numbers
