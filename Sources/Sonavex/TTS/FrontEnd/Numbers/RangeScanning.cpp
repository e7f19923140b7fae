#include "Sonavex/TTS/FrontEnd/Numbers/RangeScanning.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/ByteSetSearch.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/UnitSymbols.h"

namespace sonavex::Numbers {

namespace range_scanning {
namespace {

constexpr char32_t enDash = 0x2013;

// The most characters a range's first end holds: "2024年12月31日" is eleven.
constexpr std::size_t mostEndCharacters = 12;

// The most words a first end carries between and after its numbers ("月", "日" of "3月8日").
constexpr std::size_t mostEndWords = mostEndCharacters / 2;

std::span<const std::string_view> rangeMarksOf(const ScannedText& text) {
    const PairWords* pairs = text.writing().pairWords;
    return pairs != nullptr ? pairs->rangeMarks : std::span<const std::string_view>();
}

bool carriesSign(const Amount& amount) {
    return amount.currency || amount.unit != Unit::none;
}

// The same currency or unit on both sides: "$5-$10", "5€-10€", "5%-10%".
bool signsAlike(const Amount& from, const Amount& to) {
    return carriesSign(from) && from.currency == to.currency && from.unit == to.unit;
}

// A number as written and nothing else: digits, maybe grouped or with decimals, not led by a zero
// unless it is zero ("0", "0.5"), drawn plainly and with no sign or fraction.
bool isBareQuantity(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    return amount.sign == Sign::none && quantity.style == NumeralStyle::plain &&
           !quantity.fraction && !quantity.whole.empty() &&
           (quantity.whole == "0" || quantity.whole.front() != '0');
}

// Whether `to` counts more than `from`, both bare quantities.
bool countsUp(const Quantity& from, const Quantity& to) {
    if (from.whole.size() != to.whole.size()) {
        return to.whole.size() > from.whole.size();
    }
    if (from.whole != to.whole) {
        return to.whole > from.whole;
    }
    std::string fromDecimals = from.decimals.value_or("");
    std::string toDecimals = to.decimals.value_or("");
    const std::size_t width = std::max(fromDecimals.size(), toDecimals.size());
    fromDecimals.resize(width, '0');
    toDecimals.resize(width, '0');
    return toDecimals > fromDecimals;
}

bool isWholeOnly(const Quantity& quantity) {
    return !quantity.decimals && !quantity.grouped;
}

// A year and the last two digits of a later one of its century: "1990-95", "2024-25".
bool isShortenedYearSpan(const Quantity& from, const Quantity& to) {
    if (!isWholeOnly(from) || !isWholeOnly(to) || from.whole.size() != 4 || to.whole.size() != 2 ||
        to.whole.front() == '0') {
        return false;
    }
    return to.whole > std::string_view(from.whole).substr(2);
}

// Whether the two are written as a local telephone number is: an exchange of three digits, which
// no 0 or 1 leads, and a line of four ("555-1234", "867-5309"). A line is numbered by any four
// digits, a range's end is most often written round: four digits that end in a round hundred
// after three are two amounts ("500-1000", "250-1500"), and so are three digits a 1 leads
// ("150-1750"), which no exchange is.
bool isLocalTelephoneNumber(const Quantity& from, const Quantity& to) {
    const bool exchange = from.whole.size() == 3 && from.whole.front() >= '2';
    const bool line = to.whole.size() == 4 && !to.whole.ends_with("00");
    return isWholeOnly(from) && isWholeOnly(to) && exchange && line;
}

// Whether a word that names a maker or a model stands right before the offset, after one blank:
// letters, a capital first and the rest in lower case, and no plural's "s" at its end ("Boeing
// 737-800"; not "Rooms 101-200", "the 737-800").
bool nameBefore(const ScannedText& text, std::size_t offset) {
    if (text.before(offset) != U' ') {
        return false;
    }
    const LetterWord before = letterWordBefore(text.view(), offset);
    const std::string_view word = before.word;
    if (word.size() < 2 || word.back() == 's' || text.before(before.start) == U'-') {
        return false;
    }
    bool first = true;
    for (std::size_t at = 0; at < word.size();) {
        const Character letter = characterAt(word, at);
        const bool capital = platform::text::hasUppercaseProperty(letter.scalar);
        if (capital != first) {
            return false;
        }
        first = false;
        at += std::max<std::size_t>(letter.length, 1);
    }
    return true;
}

// Digits joined to a pair on either side ("1-2-3", "12:30-45"); before a range, a letter too.
constexpr Joining joinedByDigits{.mark = isJoint, .beyond = isAnyDigit};
constexpr Joining joinedBeforeRange{
    .beside = isAlphabetLetter,
    .mark = isJoint,
    .beyond = isAnyDigit,
};

// Whether the character is a sign of arithmetic after which a hyphen is a minus ("1 + 2-1"),
// or the caret of a power ("2^16-1").
bool isArithmeticSign(char32_t scalar) {
    switch (scalar) {
        case U'+':
        case U'=':
        case U'*':
        case U'^':
        case 0xB1:    // plus-minus sign
        case 0xD7:    // multiplication sign
        case 0xF7:    // division sign
        case 0x2212:  // minus sign
        case 0x22C5:  // dot operator
        case 0xFF0B:  // full-width plus
        case 0xFF1D:  // full-width equals sign
            return true;
        default:
            return false;
    }
}

// No "=" after the pair, which makes it a difference ("1-2=-1", "5-3=2").
bool equalsAfter(const ScannedText& text, std::size_t end) {
    return text.scalarAt(end + text.blankLengthAt(end)) == U'=';
}

// No digits joined to the pair on either side ("1-2-3", "12:30-45"), no sign of arithmetic right
// before it or past one blank, of which it is a term ("1 + 2-1"), and no "=" after it, which makes
// it a difference ("5-3=2"); unlike a range's ends, a pair said apart may follow a letter
// ("A330-300").
bool joinsNothing(const ScannedText& text, std::size_t start, std::size_t end) {
    const std::size_t signEnd = text.before(start) == U' ' ? text.startBefore(start) : start;
    if (const auto sign = text.before(signEnd); sign && isArithmeticSign(*sign)) {
        return false;
    }
    return standsAlone(text, start, end, joinedByDigits, joinedByDigits) && !equalsAfter(text, end);
}

// Where a range's first end ends and its second starts, around the dash.
struct Dash {
    std::size_t firstEnd = 0;
    std::size_t secondStart = 0;
};

bool mayStandInEnd(char32_t scalar) {
    return digitValue(scalar) || isAlphabetLetter(scalar) || isIdeographOrKana(scalar) ||
           scalar == U':' || scalar == fullWidthColon || scalar == U'.';
}

// Whether the text starts with the mark, compared byte by byte in place rather than by a call to
// compare memory: a mark is a few bytes, and a kana after a number shares the first byte of "〜",
// but not its second.
bool startsWithMark(std::string_view text, std::string_view mark) {
    if (text.size() < mark.size()) {
        return false;
    }
    for (std::size_t at = 0; at < mark.size(); ++at) {
        if (text[at] != mark[at]) {
            return false;
        }
    }
    return true;
}

// Whether the mark stands within the text, looked for by its last byte: the first byte of a mark
// beyond ASCII is shared by a whole script ("〜" with every kana), and a search for it stops at
// nearly every character of Chinese and Japanese text, where the last byte is shared by few.
bool holdsMark(std::string_view text, std::string_view mark) {
    for (std::size_t last = text.find(mark.back()); last != std::string_view::npos;
         last = text.find(mark.back(), last + 1)) {
        if (last + 1 >= mark.size() && startsWithMark(text.substr(last + 1 - mark.size()), mark)) {
            return true;
        }
    }
    return false;
}

// The hyphen and the first byte of the en dash, which no script's letters share.
constexpr platform::text::ByteSet hyphenOrDashStart = [] {
    std::array<bool, 256> members{};
    members[static_cast<unsigned char>('-')] = true;
    members[0xE2] = true;
    return platform::text::byteSetOf(members);
}();

// Whether a dash may follow the number at the offset within the bytes an end may take, at most
// four a character: most numbers have none shortly after them, and are passed before any
// character is decoded. The hyphen and the en dash are searched for together, a vector of bytes
// at a time.
bool mayHoldDash(const ScannedText& text, std::size_t offset) {
    const std::string_view near = text.view().substr(offset, (mostEndCharacters + 1) * 4);
    for (std::size_t at = platform::text::firstOfByteSet(near, 0, hyphenOrDashStart);
         at < near.size(); at = platform::text::firstOfByteSet(near, at + 1, hyphenOrDashStart)) {
        if (near[at] == '-' || near.substr(at).starts_with("\u2013")) {
            return true;
        }
    }
    return std::ranges::any_of(rangeMarksOf(text),
                               [near](std::string_view mark) { return holdsMark(near, mark); });
}

// The hyphen, en dash or writing's range mark after the first end that starts at the offset:
// within a few characters of digits, letters, ideographs, kana, colons and points, with at most
// one blank in a row and none before a digit; one blank on both sides of the dash or on neither
// ("-2024年" after a blank is a sign), and a digit after it.
std::optional<Dash> dashAfterEnd(const ScannedText& text, std::size_t offset) {
    if (!mayHoldDash(text, offset)) {
        return std::nullopt;
    }
    std::size_t at = offset;
    // Where the blank right before the character at `at` stands; none where a blank stands not.
    constexpr std::size_t none = std::string_view::npos;
    std::size_t blank = none;
    for (std::size_t count = 0; count <= mostEndCharacters; ++count) {
        Character character = text.at(at);
        if (const std::size_t mark = rangeMarkLengthAt(text, at); mark > 0) {
            character = {.scalar = enDash, .length = mark};
        }
        if (character.scalar == U'-' || character.scalar == enDash) {
            std::size_t second = at + character.length;
            const std::size_t blankAfter = text.blankLengthAt(second);
            second += blankAfter;
            if ((blankAfter > 0) != (blank != none) || !text.hasDigitAt(second)) {
                return std::nullopt;
            }
            return Dash{.firstEnd = blank != none ? blank : at, .secondStart = second};
        }
        if (isAmountBlank(character.scalar)) {
            // A blank before a digit parts two numbers ("1 2 3"): no end holds one.
            if (blank != none || text.hasDigitAt(at + character.length)) {
                return std::nullopt;
            }
            blank = at;
        } else if (mayStandInEnd(character.scalar)) {
            blank = none;
        } else {
            return std::nullopt;
        }
        at += character.length;
    }
    return std::nullopt;
}

// Digits, with a point or comma between digits ("1,000", "1.5"): where they end.
std::size_t numberEndAt(const ScannedText& text, std::size_t offset) {
    std::size_t end = text.spanAt(offset).end;
    for (char32_t mark = text.scalarAt(end);
         (mark == U'.' || mark == U',') && text.hasDigitAt(text.after(end));
         mark = text.scalarAt(end)) {
        end = text.spanAt(text.after(end)).end;
    }
    return end;
}

// A word an end carries after a number: letters or ideographs and kana, after a blank or not.
struct EndWord {
    std::string_view word;
    bool afterBlank = false;
};

// The words after the numbers of an end from the offset to `end` ("月", "日" of "3月8日"); none
// unless the end is numbers each followed by a word.
std::optional<std::vector<EndWord>> wordsOfEnd(const ScannedText& text, std::size_t offset,
                                               std::size_t end) {
    std::vector<EndWord> words;
    std::size_t at = offset;
    while (at < end) {
        if (!text.hasDigitAt(at) || words.size() == mostEndWords) {
            return std::nullopt;
        }
        at = numberEndAt(text, at);
        const std::size_t blank = text.blankLengthAt(at);
        const std::size_t start = at + blank;
        at = start;
        for (Character next = text.at(at);
             at < end && (isAlphabetLetter(next.scalar) || isIdeographOrKana(next.scalar));
             next = text.at(at)) {
            at += next.length;
        }
        if (at == start) {
            return std::nullopt;
        }
        words.push_back({text.view().substr(start, at - start), blank > 0});
    }
    return words;
}

// Whether numbers followed by these words, as written, stand at the offset, and nothing that
// goes on with them after: no digit, and no letter after a word of letters.
bool endWrittenWith(const ScannedText& text, std::size_t offset, std::span<const EndWord> words) {
    std::size_t at = offset;
    for (const EndWord& word : words) {
        if (!text.hasDigitAt(at)) {
            return false;
        }
        at = numberEndAt(text, at);
        const std::size_t blank = text.blankLengthAt(at);
        if ((blank > 0) != word.afterBlank ||
            !text.view().substr(at + blank).starts_with(word.word)) {
            return false;
        }
        at += blank + word.word.size();
    }
    const char32_t next = text.scalarAt(at);
    return !digitValue(next) && !(isAlphabetLetter(next) &&
                                  isAlphabetLetter(characterBefore(text.view(), at).value_or(0)));
}

// Whether the second end carries the words the first carries, or the last of them from one of its
// numbers on ("3月10日" or "10日" after "3月8日").
bool endsWrittenAlike(const ScannedText& text, std::size_t offset, const Dash& dash) {
    const auto words = wordsOfEnd(text, offset, dash.firstEnd);
    if (!words || words->empty()) {
        return false;
    }
    const std::span<const EndWord> all(*words);
    for (std::size_t first = 0; first < all.size(); ++first) {
        if (endWrittenWith(text, dash.secondStart, all.subspan(first))) {
            return true;
        }
    }
    return false;
}

// An hour from 1 to 12, a leading zero or not, alone or with a point and two-digit minutes to
// 59, from the offset to `end`: the first end of "7-10am", "07-10am" or "6.30-9.30pm", a clock
// time only because a meridiem follows the second.
std::optional<ClockTime> hourBeforeMeridiemAt(const ScannedText& text, std::size_t offset,
                                              std::size_t end) {
    const auto hours = text.shortRunAt(offset, 2);
    if (!hours || std::stoi(hours->digits) < 1 || std::stoi(hours->digits) > 12) {
        return std::nullopt;
    }
    ClockTime time;
    time.hours = std::stoi(hours->digits);
    if (hours->end == end) {
        return time;
    }
    const auto minutes = text.scalarAt(hours->end) == U'.'
                             ? text.exactRunAt(text.after(hours->end), 2)
                             : std::nullopt;
    if (!minutes || minutes->end != end || std::stoi(minutes->digits) > 59) {
        return std::nullopt;
    }
    time.minutes = std::stoi(minutes->digits);
    return time;
}

}  // namespace
}  // namespace range_scanning

bool namesModel(const ScannedText& text, std::size_t start, const Quantity& from,
                const Quantity& to) {
    using namespace range_scanning;
    return isWholeOnly(from) && isWholeOnly(to) && from.whole.size() == 3 &&
           from.whole.back() != '0' && to.whole.size() == 3 && to.whole.ends_with("00") &&
           nameBefore(text, start);
}

std::size_t rangeMarkLengthAt(const ScannedText& text, std::size_t offset) {
    const std::string_view rest = text.view().substr(offset);
    if (rest.empty()) {
        return 0;
    }
    for (const std::string_view mark : range_scanning::rangeMarksOf(text)) {
        if (range_scanning::startsWithMark(rest, mark)) {
            return mark.size() + combiningMarksLength(text.view(), offset + mark.size());
        }
    }
    return 0;
}

bool hyphenMakesRange(const ScannedText& text, std::size_t start, const Amount& from,
                      const Amount& to, std::size_t end, bool spaced) {
    using namespace range_scanning;
    if (signsAlike(from, to)) {
        return true;
    }
    // Bare numbers, or a sign at one end only, which stands for both: a currency before the first
    // ("$5-10"), a unit or currency after the second ("10-20%", "5-10 €").
    const bool signAtOneEnd = carriesSign(from) ? !carriesSign(to) && from.currencyFirst
                                                : !to.currency || !to.currencyFirst;
    if (spaced || !signAtOneEnd || !isBareQuantity(from) || !isBareQuantity(to) ||
        !standsAlone(text, start, end, joinedBeforeRange, joinedByDigits) ||
        equalsAfter(text, end)) {
        return false;
    }
    const Quantity& first = from.quantity;
    const Quantity& second = to.quantity;
    // A telephone number measures nothing: a unit after the second makes the two a range's ends
    // whatever their digits ("250-1250 mg").
    const auto measured = [&] {
        return carriesSign(to) || unitSymbolAfter(text, to, start, end).has_value();
    };
    const bool countsUpAlike = countsUp(first, second) &&
                               second.whole.size() >= first.whole.size() &&
                               (!isLocalTelephoneNumber(first, second) || measured()) &&
                               !namesModel(text, start, first, second);
    return countsUpAlike || isShortenedYearSpan(first, second);
}

bool hyphenPartsNumbers(const ScannedText& text, std::size_t start, const Amount& from,
                        const Amount& to, std::size_t end) {
    using namespace range_scanning;
    return isBareQuantity(from) && !carriesSign(from) && !from.scale && isBareQuantity(to) &&
           !to.currencyFirst && joinsNothing(text, start, end);
}

std::optional<NumberForm> rangeOpeningAt(const ScannedText& text, std::size_t offset) {
    using namespace range_scanning;
    const auto before = text.before(offset);
    if (before && isAlphabetLetter(*before)) {
        return std::nullopt;
    }
    const auto dash = dashAfterEnd(text, offset);
    if (!dash) {
        return std::nullopt;
    }
    // The first end is scanned as the text up to it, as if the range ended there.
    const ScannedText firstEnd(text.view().substr(0, dash->firstEnd), text.writing());
    if (const auto first = clockTimeAt(firstEnd, offset);
        first && first->end == dash->firstEnd && clockTimeAt(text, dash->secondStart)) {
        return formOf(offset, dash->secondStart,
                      RangeOpening{.firstEnd = dash->firstEnd,
                                   .firstTime = std::get<ClockTime>(first->value)});
    }
    if (const auto hour = hourBeforeMeridiemAt(text, offset, dash->firstEnd)) {
        if (const auto second = clockTimeAt(text, dash->secondStart);
            second && std::get<ClockTime>(second->value).meridiem != Meridiem::none) {
            return formOf(offset, dash->secondStart,
                          RangeOpening{.firstEnd = dash->firstEnd, .firstTime = *hour});
        }
    }
    if (endsWrittenAlike(text, offset, *dash)) {
        return formOf(offset, dash->secondStart,
                      RangeOpening{.firstEnd = dash->firstEnd, .firstTime = std::nullopt});
    }
    return std::nullopt;
}

}  // namespace sonavex::Numbers
