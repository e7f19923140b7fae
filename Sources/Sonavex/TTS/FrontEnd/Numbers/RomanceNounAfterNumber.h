#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What follows a number in Spanish or French text, which the number agrees with: the blanks
// after it looked through however many there are, then the end of the text, a punctuation mark,
// a word or something else. Pure; any thread.
namespace sonavex::Numbers {

struct NounAfterNumber {
    enum class Kind {
        textEnd,
        // Any punctuation but a hyphen or a slash, which join the number to what follows.
        punctuation,
        // A word after at least one blank.
        word,
        // Letters glued to the number («21st», «5km»), a digit, a symbol, a hyphen or a slash,
        // or a word too long to be looked up.
        other,
    };
    Kind kind = Kind::other;
    // The word in lower case, for Kind::word.
    std::string word;
};

// What follows the number that ends at `end`.
NounAfterNumber nounAfterNumber(std::string_view text, std::size_t end);

}  // namespace sonavex::Numbers
