/*
 * Rewrites text in one walk over its characters, appending to a single output string. Each
 * character is judged against what the walk remembers: the character before it, whether white
 * space is running, and a range mark still waiting for its successor. Characters found in a small
 * table are replaced, and the rest are copied.
 */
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
    // Kept as the text had it, not as replaced. White space is recorded too, so in "三 ～五" the mark
    // follows a space and is not held.
    std::string_view lastCharacter;
    // Ill-formed text alone is copied, to be repaired.
    const std::string repaired =
        platform::text::isWellFormedUTF8(text) ? std::string() : platform::text::repairedUTF8(text);
    const std::string_view wellFormed = repaired.empty() ? text : std::string_view(repaired);
    platform::text::forEachGraphemeClusterView(wellFormed, [&](std::string_view character) {
        // Settled before the current character is written, so 到 or the mark lands ahead of it: for
        // "三～五", 五 first adds 到, then itself.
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
            return;
        }
        inWhiteSpace = false;
        if (isRangeMark(character) && Numbers::MandarinNumberWords::isNumeral(lastCharacter)) {
            heldRangeMark = character;
        } else {
            normalized += asciiFormOf(character);
        }
        lastCharacter = character;
    });
    // A mark that ends the text has no successor to make it 到, so it is written as it stands.
    normalized += heldRangeMark;
    // Runs were collapsed in the walk, so at most one space is left to remove.
    if (normalized.ends_with(' ')) {
        normalized.pop_back();
    }
    return normalized;
}

}  // namespace sonavex::MandarinTextNormalization
