#pragma once

#include <string>
#include <string_view>
#include <vector>

// The plain text form of a vocabulary file: one entry per line, "term" or
// "term: alias, alias, ...", with blank lines and lines starting with "#" as comments.
namespace sonavex::simple_vocabulary_format {

// One line's term and aliases, trimmed but not yet cleaned.
struct Entry {
    std::string term;
    // Empty pieces between commas are left out.
    std::vector<std::string> aliases;

    bool operator==(const Entry&) const = default;
};

// Whether the scalar breaks a line: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool isLineBreak(char32_t scalar);

// The entries of the text, in line order. Lines end at U+000A to U+000D (CR LF counting as
// one break), U+0085, U+2028 and U+2029. Each line is trimmed of white space and line breaks
// (category Z, U+0009 to U+000D, U+0085); an empty line, or one starting with "#", is skipped.
// The part before the first ":" is the term and the part after it the comma-separated
// aliases, each trimmed of horizontal white space (category Zs and the tab). The text must be
// well-formed UTF-8 (ill-formed bytes would read as U+FFFD).
std::vector<Entry> entries(std::string_view text);

}  // namespace sonavex::simple_vocabulary_format
