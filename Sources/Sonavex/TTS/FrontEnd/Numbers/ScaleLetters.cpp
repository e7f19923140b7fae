#include "Sonavex/TTS/FrontEnd/Numbers/ScaleLetters.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Platform/Text/ASCIICharacters.h"

namespace sonavex::Numbers {

namespace scale_letters {

// Where letters of a scale may stand.
struct ScaleEntry {
    std::string_view letters;
    Scale scale;
    // Right after the digits of an amount whose currency sign came first ("$85k").
    bool gluedAfterCurrency;
    // After one blank there ("€3.2 bn"): letters no word of prose is.
    bool spacedAfterCurrency;
    // Before a currency sign ("3 M€").
    bool beforeCurrency;
    // After a number with no currency at all ("2bn").
    bool bare;
};

constexpr auto scales = std::to_array<ScaleEntry>({
    {"k", Scale::thousand, true, false, true, false},
    {"K", Scale::thousand, true, false, true, false},
    {"m", Scale::million, true, false, true, false},
    {"M", Scale::million, true, false, true, false},
    {"mn", Scale::million, true, true, true, false},
    {"mln", Scale::million, true, true, true, false},
    {"b", Scale::billion, true, false, false, false},
    {"B", Scale::billion, true, false, false, false},
    {"bn", Scale::billion, true, true, true, true},
    {"Md", Scale::billion, false, false, true, false},
    {"Mds", Scale::billion, false, false, true, false},
    {"Mrd", Scale::billion, false, false, true, false},
    {"tn", Scale::trillion, true, true, true, false},
});

// The entry whose letters are exactly the ASCII letters at the offset, and where they end.
const ScaleEntry* entryAt(const ScannedText& text, std::size_t offset, std::size_t& end) {
    const std::string_view view = text.view();
    end = offset;
    while (end < view.size() && platform::text::isASCIILetter(view[end]) && end - offset <= 3) {
        ++end;
    }
    const std::string_view letters = view.substr(offset, end - offset);
    // Most numbers have no letter after them: the table is looked at only for letters.
    if (letters.empty()) {
        return nullptr;
    }
    const auto* found = std::ranges::find(scales, letters, &ScaleEntry::letters);
    if (found == scales.end() || isAlphabetLetter(text.scalarAt(end)) || text.hasDigitAt(end)) {
        return nullptr;
    }
    return found;
}

}  // namespace scale_letters

std::optional<ScaleLetters> scaleLettersAfter(const ScannedText& text, const Quantity& quantity,
                                              bool currencyBefore, std::size_t end) {
    using namespace scale_letters;
    if (quantity.fraction || quantity.style != NumeralStyle::plain) {
        return std::nullopt;
    }
    const std::size_t blank = text.blankLengthAt(end);
    std::size_t lettersEnd = 0;
    const ScaleEntry* entry = entryAt(text, end + blank, lettersEnd);
    if (entry == nullptr) {
        return std::nullopt;
    }
    if (currencyBefore) {
        if (blank == 0 ? !entry->gluedAfterCurrency : !entry->spacedAfterCurrency) {
            return std::nullopt;
        }
        return ScaleLetters{
            .scale = entry->scale, .currencyAfter = std::nullopt, .end = lettersEnd};
    }
    const std::size_t signStart = lettersEnd + text.blankLengthAt(lettersEnd);
    const Character sign = text.at(signStart);
    const auto currency = currencyOfSign(sign.scalar);
    if (currency && *currency != Currency::cent && entry->beforeCurrency &&
        !text.hasDigitAt(signStart + sign.length)) {
        return ScaleLetters{
            .scale = entry->scale, .currencyAfter = currency, .end = signStart + sign.length};
    }
    if (entry->bare) {
        return ScaleLetters{
            .scale = entry->scale, .currencyAfter = std::nullopt, .end = lettersEnd};
    }
    return std::nullopt;
}

}  // namespace sonavex::Numbers
