#include "Sonavex/TTS/FrontEnd/Numbers/ScaleLetters.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleNouns.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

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
    // After a number with no currency, before a noun the writing's scale letters count ("1.2m
    // people", "10k users").
    bool beforeCountedNoun;
};

constexpr auto scales = std::to_array<ScaleEntry>({
    {"k", Scale::thousand, true, false, true, false, true},
    {"K", Scale::thousand, true, false, true, false, true},
    {"m", Scale::million, true, false, true, false, true},
    {"M", Scale::million, true, false, true, false, true},
    {"mn", Scale::million, true, true, true, false, true},
    {"mln", Scale::million, true, true, true, false, true},
    {"b", Scale::billion, true, false, false, false, true},
    {"B", Scale::billion, true, false, false, false, true},
    {"bn", Scale::billion, true, true, true, true, true},
    {"Md", Scale::billion, false, false, true, false, false},
    {"Mds", Scale::billion, false, false, true, false, false},
    {"Mrd", Scale::billion, false, false, true, false, false},
    {"tn", Scale::trillion, true, true, true, false, true},
});

// The first bytes of the letters: the word after most numbers starts with none of them and is
// passed at once, without a walk through the table.
constexpr auto scaleFirstBytes = [] {
    std::array<bool, 256> firstBytes{};
    for (const ScaleEntry& entry : scales) {
        firstBytes[static_cast<unsigned char>(entry.letters.front())] = true;
    }
    return firstBytes;
}();

bool holds(std::span<const std::string_view> words, std::string_view word) {
    return std::ranges::find(words, word) != words.end();
}

// Whether a noun the writing's scale letters count follows the letters that end at the offset,
// on their line, after a joining word and a word that says more of the count if any ("1.2m
// people", "2m new users", «2,5 M de personas», «1,2 M d'habitants»).
bool countedNounFollows(const ScannedText& text, std::size_t end) {
    const ScaleNouns* nouns = text.writing().scaleNouns;
    if (nouns == nullptr) {
        return false;
    }
    const std::string_view view = text.view();
    WordAfterNumber after = wordAfterNumber(view, end);
    if (after.kind != WordAfterNumber::Kind::word) {
        return false;
    }
    std::string word = platform::text::lowercased(after.word);
    const auto next = [&](std::size_t from) {
        after = wordAfterNumber(view, from);
        word = after.kind == WordAfterNumber::Kind::word ? platform::text::lowercased(after.word)
                                                         : std::string();
    };
    if (holds(nouns->joiningWords, word)) {
        // An elided joining word touches its noun past the apostrophe: «d'habitants».
        std::size_t from = after.wordEnd();
        const Character apostrophe = text.at(from);
        if (apostrophe.scalar == U'\'' || apostrophe.scalar == 0x2019) {
            from += apostrophe.length;
        }
        next(from);
    }
    if (holds(nouns->qualifiers, word)) {
        next(after.wordEnd());
    }
    return holds(nouns->nouns, word);
}

// The entry whose letters are exactly the ASCII letters at the offset, and where they end.
const ScaleEntry* entryAt(const ScannedText& text, std::size_t offset, std::size_t& end) {
    const std::string_view view = text.view();
    end = offset;
    if (offset >= view.size() || !scaleFirstBytes[static_cast<unsigned char>(view[offset])]) {
        return nullptr;
    }
    while (end < view.size() && platform::text::isASCIILetter(view[end]) && end - offset <= 3) {
        ++end;
    }
    const std::string_view letters = view.substr(offset, end - offset);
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
    if (entry->bare || (entry->beforeCountedNoun && countedNounFollows(text, lettersEnd))) {
        return ScaleLetters{
            .scale = entry->scale, .currencyAfter = std::nullopt, .end = lettersEnd};
    }
    return std::nullopt;
}

}  // namespace sonavex::Numbers
