/*
 * Checks that a token is two to five ASCII capitals, and keeps the fixed override set, built on
 * first use.
 */
#include "Sonavex/TTS/Shared/EnglishInitialisms.h"

#include <algorithm>

#include "Platform/Text/GraphemeClusters.h"

namespace sonavex::EnglishInitialisms {

const std::set<std::string, std::less<>>& letterNameOverrides() {
    static const std::set<std::string, std::less<>> overrides = {"AI", "US"};
    return overrides;
}

bool isCandidate(std::string_view token) {
    const auto characters = platform::text::graphemeClusters(token);
    return characters.size() >= 2 && characters.size() <= 5 &&
           std::ranges::all_of(characters, [](const std::string& character) {
               // An ASCII capital is one byte, so a letter with a combining mark, a longer
               // cluster, fails here.
               return character.size() == 1 && character[0] >= 'A' && character[0] <= 'Z';
           });
}

}  // namespace sonavex::EnglishInitialisms
