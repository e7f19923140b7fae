#pragma once

#include <string_view>
#include <vector>

namespace sonavex {

// The pieces of the text between occurrences of `separator`, in order, with the empty ones
// (separators in a row, at either end) dropped: "a  b-" by ' ' gives "a", "b-". The pieces
// view the caller's text.
std::vector<std::string_view> separatedPieces(std::string_view text, char separator);

}  // namespace sonavex
