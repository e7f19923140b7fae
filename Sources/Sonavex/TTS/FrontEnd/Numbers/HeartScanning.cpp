#include "Sonavex/TTS/FrontEnd/Numbers/HeartScanning.h"

#include <string_view>
#include <variant>

#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/HeartWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/UnitSymbols.h"

namespace sonavex::Numbers {

namespace heart_scanning {
namespace {

// Whether the character writes a longer sign with a less-than sign right after it ("<<", "=<",
// "-<"): code or arrows, no heart.
bool writesSignWithLessThan(char32_t scalar) {
    switch (scalar) {
        case U'<':
        case U'>':
        case U'=':
        case U'-':
        case U'+':
        case U'*':
        case U'/':
        case U'|':
        case U'&':
        case U'^':
        case U'~':
        case U'\\':
            return true;
        default:
            return false;
    }
}

// Whether a term the sign at the offset could compare ends before it, past the blanks on its
// line: what a number ends with (a digit, a look-alike number, a vulgar fraction, a percent sign),
// a closing bracket, or a letter alone in lower case, as a variable is written ("5 <3", "(n) <3",
// "x <3"). A capital alone is a word or a name's initial ("I <3 you", "J <3 K"), and the three of
// a heart before ends none ("<3<3", "<3 <3").
bool termEndsBefore(const ScannedText& text, std::size_t offset) {
    auto before = text.before(offset);
    while (before && isAmountBlank(*before)) {
        offset = text.startBefore(offset);
        before = text.before(offset);
    }
    if (!before) {
        return false;
    }
    const char32_t last = *before;
    if (last == U'3' && offset >= 2 && text.view()[offset - 2] == '<') {
        return false;
    }
    if (digitValue(last) || lookAlikeNumber(last) || vulgarFraction(last) || isPercentSign(last)) {
        return true;
    }
    switch (last) {
        case U')':
        case U']':
        case U'}':
        case 0xFF09:  // full-width closing parenthesis
            return true;
        default:
            return last >= U'a' && last <= U'z' && letterTermEndsAt(text, offset);
    }
}

// Whether what stands right after the three, which ends at `end`, goes on with it: a letter or a
// digit ("<3rd", "<33"), a closing angle bracket, which pairs with the sign ("<3>"), or a mark with
// a digit after it ("<3.5", "<3-4"), save another heart ("<3<3").
bool goesOnAfterThree(const ScannedText& text, std::size_t end) {
    const std::string_view view = text.view();
    if (end >= view.size()) {
        return false;
    }
    const Character next = text.at(end);
    if (isLetterOrAnyDigit(next.scalar) || next.scalar == U'>') {
        return true;
    }
    const std::size_t afterNext = end + next.length;
    return text.hasDigitAt(afterNext) &&
           !(next.scalar == U'<' && view[afterNext] == '3' && next.length == 1);
}

// Whether the character is a kana, hiragana or katakana, of either width.
bool isKana(char32_t scalar) {
    return (scalar >= 0x3040 && scalar <= 0x30FF) || (scalar >= 0xFF66 && scalar <= 0xFF9D);
}

// Whether the three from `three` to `end` is a count or a measure: a percent, currency or unit's
// sign, a scale or a large unit that its amount takes ("<3%", "<3 €", "<3 kg", "<3万"); an
// ideograph right after it but a personal pronoun (HeartWords.h: "<3人", "<3年", "<3楼"; not
// "我<3你"); a counter or measure word of any language right after it or after one blank, a kana
// one too ("<3つ", "<3ヶ月"), or a noun it counts after one blank ("<3 years"); or a number after
// the blanks on its line ("<3 5").
bool countsOrMeasures(const ScannedText& text, std::size_t three, std::size_t end) {
    const auto form = amountFormAt(text, three);
    const auto* amount = form ? std::get_if<Amount>(&form->value) : nullptr;
    if (amount == nullptr || form->end != end || amount->currency || amount->unit != Unit::none ||
        amount->scale || unitSymbolAfter(text, *amount, three, end)) {
        return true;
    }
    const std::string_view after = text.view().substr(end);
    const char32_t following = text.scalarAt(end);
    if (isIdeographOrKana(following) && !isKana(following)) {
        return !startsWithAny(after, pronounsAfterHeart);
    }
    if (TelephoneWords::countsWordAfter(after) || japaneseCounterAfterNumber(after).counter) {
        return true;
    }
    std::size_t pastBlanks = end;
    while (const std::size_t blank = text.blankLengthAt(pastBlanks)) {
        pastBlanks += blank;
    }
    return pastBlanks > end && text.hasDigitAt(pastBlanks);
}

}  // namespace
}  // namespace heart_scanning

std::optional<NumberForm> heartAt(const ScannedText& text, std::size_t offset) {
    using namespace heart_scanning;
    const std::string_view view = text.view();
    if (offset + 1 >= view.size() || view[offset] != '<' || view[offset + 1] != '3') {
        return std::nullopt;
    }
    const auto before = text.before(offset);
    if ((before && writesSignWithLessThan(*before)) || termEndsBefore(text, offset)) {
        return std::nullopt;
    }
    const std::size_t three = offset + 1;
    const std::size_t end = text.after(three);
    if (goesOnAfterThree(text, end) || countsOrMeasures(text, three, end)) {
        return std::nullopt;
    }
    return formOf(offset, end, Heart{});
}

}  // namespace sonavex::Numbers
