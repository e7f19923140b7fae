#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/RegularExpression.h"

namespace talvoro::kit {

// Pieces taken out of a text while it is rewritten, so that no later step changes them. Each
// held piece stands in the text as a placeholder, U+E000, the piece's number in decimal and
// U+E001, until `restore` puts the pieces back. Lives for one post-processing call.
class Shield {
  public:
    // Holds the piece and answers its placeholder.
    std::string hold(std::string piece);

    // The text with every match of the phrases (longest phrase first, equal lengths in the
    // given order) held exactly as written in the text.
    std::string protectPhrases(const std::vector<std::string>& phrases, std::string_view text);

    // The text with e-mail addresses, addresses with a scheme, and file names, paths, dotted
    // identifiers, version numbers and times held.
    std::string protectCode(std::string_view text);

    // The text with every placeholder replaced by its piece, the last held first.
    std::string restore(std::string_view text) const;

    const std::vector<std::string>& held() const { return held_; }

    // Whether the match would cut into a placeholder: it begins or ends strictly inside one.
    // Replacing or holding such a match would break the placeholder and lose its piece.
    static bool cutsIntoPlaceholder(std::string_view text, platform::text::UTF8Range range);

    // The code patterns `protectCode` holds, in the order it applies them.
    static const std::vector<std::string>& codePatterns();

  private:
    // Holds every match of the expression that neither overlaps a held piece nor cuts into a
    // placeholder, from the last match to the first.
    std::string holdMatches(const platform::text::RegularExpression& expression,
                            std::string_view text);

    std::vector<std::string> held_;
};

}  // namespace talvoro::kit
