#pragma once

#include <cstddef>
#include <string_view>

namespace platform::text {

// Whether "\b" of a regular expression (RegularExpression.h) matches at byte `offset` of the
// UTF-8 text, from 0 to its size, on a character boundary: a word character stands on one side
// and none on the other. Word characters are the alphabetic scalars, the marks, the decimal
// digits of every script, the connectors such as "_", U+200C and U+200D. A mark that extends the
// character before it, or a format character (U+00AD, U+200D...), belongs to that character:
// "\b" never matches before one, and the look back passes over them. Ill-formed bytes read as
// U+FFFD, which is no word character.
//
// For readers that find words with a scan of their own where only a few words are candidates,
// and must part them where an expression would.
bool isExpressionWordBoundary(std::string_view text, std::size_t offset);

}  // namespace platform::text
