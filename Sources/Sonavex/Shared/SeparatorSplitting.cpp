/*
 * Cuts a text at a separator in one forward scan, copying no characters.
 */
#include "Sonavex/Shared/SeparatorSplitting.h"

#include <algorithm>

namespace sonavex {

std::vector<std::string_view> separatedPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // When no separator is left, npos is cut down to the text's size; start then passes it and
        // the loop ends.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

}  // namespace sonavex
