#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Cuts a long phoneme string (or text) into pieces a synthesis model accepts in one call,
// preferably right after a boundary mark or at white space. Pure functions, callable from any
// thread.
namespace sonavex::PhonemeChunker {

// Characters (each one user-perceived character, as UTF-8) after which a chunk may end.
using BoundarySet = std::set<std::string, std::less<>>;

// "," "." ";" ":" "!" "?", the horizontal ellipsis U+2026 and the em dash U+2014; built once on
// first use, read-only afterwards.
const BoundarySet& defaultBoundaryPunctuation();

// The chunks of `text` in order. Lengths count units: Unicode scalars when
// `countsUnicodeScalars` (a base letter and its combining mark are two), otherwise
// user-perceived characters. Each chunk holds at most `maxLength` units before it is trimmed
// of white space (line breaks included) at both ends, and none is empty.
//
// A text of at most `maxLength` units is one chunk. Otherwise white space before the first
// chunk is skipped; each window of `maxLength` units is cut right after its last white-space
// unit or boundary mark (the window's first unit never counts), or hard at its end when it has
// none; white space after each cut is skipped. Ill-formed UTF-8 reads as U+FFFD. A boundary
// mark made of several scalars never matches a single scalar.
//
// Throws std::invalid_argument naming the value when `maxLength` is below 1.
std::vector<std::string> chunk(std::string_view text, std::ptrdiff_t maxLength,
                               const BoundarySet& boundaryPunctuation, bool countsUnicodeScalars);

}  // namespace sonavex::PhonemeChunker
