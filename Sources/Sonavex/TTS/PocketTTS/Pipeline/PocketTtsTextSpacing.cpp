/*
 * Trims, splits and joins text at spaces, and indexes a text by character. Splitting returns views
 * into the caller's text, which must outlive them, whereas CharacterViews hands out views into its
 * own copy.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSpacing.h"

#include <algorithm>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::PocketTtsSynthesizer {

std::string trimmedOfSpaces(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    return platform::text::utf8(
        platform::text::trimmingScalars(scalars, platform::text::isSpaceOrTab));
}

std::vector<std::string_view> spaceSeparatedWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another space, find returns npos, which min turns into the text's size; start
        // then passes the size and the loop ends.
        const std::size_t space = std::min(text.find(' ', start), text.size());
        if (space > start) {
            words.push_back(text.substr(start, space - start));
        }
        start = space + 1;
    }
    return words;
}

std::string joinedWithSpaces(std::span<const std::string_view> pieces) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        joined += (i > 0 ? " " : "");
        joined += pieces[i];
    }
    return joined;
}

// text_ must stay declared before characters_, because the views are taken from the finished copy.
CharacterViews::CharacterViews(std::string_view text)
    : text_(platform::text::repairedUTF8(text)),
      characters_(platform::text::graphemeClusterViews(text_)) {}

std::string_view CharacterViews::between(std::size_t begin, std::size_t end) const {
    // An empty range may begin at size(), where there is no character to read.
    if (begin == end) {
        return {};
    }
    const char* first = characters_[begin].data();
    const char* last = characters_[end - 1].data() + characters_[end - 1].size();
    return {first, static_cast<std::size_t>(last - first)};
}

}  // namespace sonavex::PocketTtsSynthesizer
