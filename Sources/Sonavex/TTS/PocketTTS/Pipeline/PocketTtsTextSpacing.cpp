#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSpacing.h"

#include <algorithm>

namespace sonavex::PocketTtsSynthesizer {

std::vector<std::string_view> spaceSeparatedWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start <= text.size()) {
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

}  // namespace sonavex::PocketTtsSynthesizer
