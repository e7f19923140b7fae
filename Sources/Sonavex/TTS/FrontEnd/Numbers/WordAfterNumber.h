#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What follows a number in running text, read in one place for every speller that words a
// number by what comes after it: the noun a Spanish or French number agrees with, the scale
// word of "$5 million", the word that makes "1000 dollars" a count rather than a year. The
// blanks after the number are looked through on its own line only: a number never agrees with
// a word on the next line. Pure; any thread.
namespace sonavex::Numbers {

struct WordAfterNumber {
    enum class Kind {
        textEnd,
        // A line break after the blanks, if any: the number ends its line.
        lineBreak,
        // Any punctuation but a hyphen or a slash, which join the number to what follows.
        punctuation,
        // Letters of an alphabet, glued to the number («21st», «5km») or after blanks.
        word,
        // A digit, a symbol, an ideograph or kana, a hyphen or a slash, or letters too many to
        // be a word worth looking up.
        other,
    };
    Kind kind = Kind::other;
    // Where what follows the blanks starts: the word's first letter for Kind::word.
    std::size_t start = 0;
    // The word's letters as written, for Kind::word.
    std::string_view word;

    // Whether the word's letters touch the number, with no blank between.
    bool glued(std::size_t numberEnd) const { return kind == Kind::word && start == numberEnd; }
    std::size_t wordEnd() const { return start + word.size(); }
};

// What follows the number that ends at `end`.
WordAfterNumber wordAfterNumber(std::string_view text, std::size_t end);

// A word in lower case, to look it up in a language's tables: copied as it is when none of its
// letters is upper case, as nearly every word after a number is, without a full case mapping.
std::string lowercaseWord(std::string_view word);

}  // namespace sonavex::Numbers
