#pragma once

#include <span>
#include <string_view>

// The nouns that the letters of a scale after a bare number may count, one table per language as
// data: "1.2m people" is one point two million people and "10k users" ten thousand users, where
// "1.8m tall", "a 2m wall" and "5m away" are metres and "a 10k race" a race. Only a noun that is
// counted in thousands and millions, and never measured in metres, kilos or kilometres, is
// listed: a letter before any other word keeps the plainer reading. Pure; any thread.
namespace sonavex::Numbers {

struct ScaleNouns {
    // The nouns, in lower case, as written after a count ("people", "residents", «personas»).
    std::span<const std::string_view> nouns;
    // Words, in lower case, that join a count to its noun, right after the letters («2,5 M de
    // personas», «1,2 M d'habitants»: the word before the apostrophe); one of them at most.
    std::span<const std::string_view> joiningWords;
    // Words, in lower case, that may stand before the noun, saying more of the count ("2m new
    // users", "3m more people", «2 M de nuevos usuarios»); one of them at most.
    std::span<const std::string_view> qualifiers;
};

const ScaleNouns& englishScaleNouns();
const ScaleNouns& spanishScaleNouns();
const ScaleNouns& frenchScaleNouns();

}  // namespace sonavex::Numbers
