#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinTextNormalization.h"

#include <utility>

#include <algorithm>

#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"

namespace sonavex::MandarinTextNormalization {

namespace {

constexpr std::pair<std::string_view, std::string_view> kFullWidthMarks[] = {
    {"，", ","}, {"、", ","}, {"。", "."}, {"！", "!"}, {"？", "?"}, {"；", ";"}, {"：", ":"},
    {"（", "("}, {"）", ")"}, {"／", "/"}, {"「", "“"}, {"『", "“"}, {"」", "”"}, {"』", "”"},
};

std::string_view asciiFormOf(std::string_view character) {
    for (const auto& [fullWidth, ascii] : kFullWidthMarks) {
        if (character == fullWidth) {
            return ascii;
        }
    }
    return character;
}

bool isRangeMark(std::string_view character) {
    const auto marks = Numbers::mandarinPairWords.rangeMarks;
    return std::ranges::find(marks, character) != marks.end();
}

}  // namespace

std::string normalizeText(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    bool inWhiteSpace = false;
    // A range mark after a numeral, held until the character after it says whether it is 到.
    std::string_view heldRangeMark;
    std::string_view lastCharacter;
    const std::string wellFormed = platform::text::repairedUTF8(text);
    for (const std::string_view character : platform::text::graphemeClusterViews(wellFormed)) {
        if (!heldRangeMark.empty()) {
            normalized += Numbers::MandarinNumberWords::isNumeral(character) ? "到" : heldRangeMark;
            heldRangeMark = {};
        }
        if (platform::text::isWhiteSpace(platform::text::firstScalar(character))) {
            if (!inWhiteSpace && !normalized.empty()) {
                normalized += ' ';
            }
            inWhiteSpace = true;
            lastCharacter = character;
            continue;
        }
        inWhiteSpace = false;
        if (isRangeMark(character) && Numbers::MandarinNumberWords::isNumeral(lastCharacter)) {
            heldRangeMark = character;
        } else {
            normalized += asciiFormOf(character);
        }
        lastCharacter = character;
    }
    normalized += heldRangeMark;
    if (normalized.ends_with(' ')) {
        normalized.pop_back();
    }
    return normalized;
}

}  // namespace sonavex::MandarinTextNormalization
