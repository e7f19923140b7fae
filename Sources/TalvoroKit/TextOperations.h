#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/RegularExpression.h"

// Text handling that the post-processor and the learners share. Characters are
// user-perceived characters; ill-formed UTF-8 reads as U+FFFD wherever text is taken apart.
namespace talvoro::kit::textops {

// The pieces between runs of white space (the Unicode White_Space property, line breaks
// included), empty pieces dropped.
std::vector<std::string> splitAtWhiteSpace(std::string_view text);

// The pieces between space characters (U+0020 only), empty pieces dropped.
std::vector<std::string_view> splitAtSpaces(std::string_view text);

// The text without white space and line breaks at either end.
std::string trimmingWhiteSpace(std::string_view text);

// The first character, or empty text.
std::string firstCharacter(std::string_view text);

// Whether the first character is an upper-case (or lower-case) letter.
bool startsWithUppercaseLetter(std::string_view text);
bool startsWithLowercaseLetter(std::string_view text);

// The text with its first character upper-cased (or lower-cased) and the rest as it is.
std::string uppercasingFirstCharacter(std::string_view text);
std::string lowercasingFirstCharacter(std::string_view text);

// The text after its first character.
std::string_view droppingFirstCharacter(std::string_view text);

// How many characters are letters, and whether any is a number (digits of every script,
// fractions, Roman numerals...), each judged by the character's first scalar.
std::size_t letterCount(std::string_view text);
bool containsNumber(std::string_view text);

// The text keeping only letters, marks and numbers (general categories L, M and N).
std::string keepingAlphanumerics(std::string_view text);

// A case-insensitive expression matching `words` in order as whole words, each two apart by a
// run of the characters of `separators` (a character class's contents); none for no words or a
// pattern the engine refuses.
std::optional<platform::text::RegularExpression> wholeWordsExpression(
    const std::vector<std::string>& words, std::string_view separators);

// The whole-words expression of a phrase of the user's (a replacement's, a protected term's):
// its words separated in the text by any run of white space and commas.
std::optional<platform::text::RegularExpression> phraseExpression(std::string_view phrase);

}  // namespace talvoro::kit::textops
