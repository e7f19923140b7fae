#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinTextNormalization.h"

#include <utility>

#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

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

}  // namespace

std::string normalizeText(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    bool inWhiteSpace = false;
    const std::string wellFormed = platform::text::repairedUTF8(text);
    for (const std::string_view character : platform::text::graphemeClusterViews(wellFormed)) {
        if (platform::text::isWhiteSpace(platform::text::firstScalar(character))) {
            if (!inWhiteSpace && !normalized.empty()) {
                normalized += ' ';
            }
            inWhiteSpace = true;
            continue;
        }
        inWhiteSpace = false;
        normalized += asciiFormOf(character);
    }
    if (normalized.ends_with(' ')) {
        normalized.pop_back();
    }
    return normalized;
}

}  // namespace sonavex::MandarinTextNormalization
