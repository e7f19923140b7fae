#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace sonavex {

// Pieces joined where one ends in the continuation mark "@@": the text, and the first and
// last of the pieces it took (indexes into the pieces given).
struct JoinedPieces {
    std::string text;
    std::size_t first = 0;
    std::size_t last = 0;

    bool operator==(const JoinedPieces&) const = default;
};

// Every piece in order, joined to the ones after it while its text ends in "@@": the mark goes
// and the next piece follows without one leading word-start mark "▁" (U+2581), again as long
// as the text ends in "@@". A last piece ending in "@@" only loses the mark. Nothing else of
// the pieces changes.
std::vector<JoinedPieces> joinContinuations(std::span<const std::string> pieces);

}  // namespace sonavex
