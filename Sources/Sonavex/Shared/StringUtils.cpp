#include "Sonavex/Shared/StringUtils.h"

#include <string>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"

namespace sonavex {

namespace {

// Each character in its composed form, so that canonically equivalent characters compare equal.
std::vector<std::string> comparableCharacters(std::string_view text) {
    std::vector<std::string> characters = platform::text::graphemeClusters(text);
    for (std::string& character : characters) {
        character = platform::text::canonicalComposition(character);
    }
    return characters;
}

}  // namespace

int StringUtils::levenshteinDistance(std::string_view first, std::string_view second) {
    return levenshteinDistance(comparableCharacters(first), comparableCharacters(second));
}

}  // namespace sonavex
