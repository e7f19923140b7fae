#include "Sonavex/TTS/FrontEnd/English/EnglishInitialisms.h"

#include <algorithm>

namespace sonavex::EnglishInitialisms {

const std::set<std::string, std::less<>>& letterNameOverrides() {
    static const std::set<std::string, std::less<>> overrides = {"AI", "US"};
    return overrides;
}

bool isCandidate(std::string_view token) {
    // Two to five characters, each a single capital A to Z: exactly two to five such bytes, as
    // any other byte would make some character something else. No character breaking needed.
    return token.size() >= 2 && token.size() <= 5 &&
           std::ranges::all_of(token, [](char byte) { return byte >= 'A' && byte <= 'Z'; });
}

}  // namespace sonavex::EnglishInitialisms
