#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sonavex {

// The pronunciation an SSML phoneme element gives the word it wraps.
struct TtsPhoneticOverride {
    // How many complete words of the processed text come before the element's content.
    std::size_t wordIndex = 0;
    // The ph value split at blanks, or the whole trimmed value when it has none.
    std::vector<std::string> tokens;
    // The ph value cut into its Unicode scalars, one string each, white space included.
    std::vector<std::string> scalarTokens;
    // The ph value exactly as written.
    std::string raw;
    // The element's content trimmed of white space other than line breaks.
    std::string word;

    bool operator==(const TtsPhoneticOverride&) const = default;
};

}  // namespace sonavex
