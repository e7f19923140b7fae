#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "Platform/System/PagePopulation.h"
#include "Platform/System/PlainOptional.h"
#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CurrencyLetters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DenominatorFirstFractions.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FractionInContext.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RangeScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScaleLetters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SlashDateScanning.h"

namespace sonavex::Numbers {

namespace amount_scanning {
namespace {

constexpr char32_t fullWidthComma = 0xFF0C;
constexpr char32_t enDash = 0x2013;
constexpr char32_t fullWidthFullStop = 0xFF0E;

// A quantity as scanned, and where it ends.
struct Scanned {
    Quantity quantity;
    std::size_t end = 0;
};

// Thousands groups of one mark after the lead: where they end and how many they are.
struct Grouping {
    std::size_t end = 0;
    std::size_t count = 0;
};

// The groups of a mark from the offset, walked without copying their digits: a long grouped
// number is copied once, when its kind of group is taken.
template <typename IsMark>
Grouping groupsAfter(const ScannedText& text, std::size_t offset, IsMark isMark) {
    Grouping grouping;
    grouping.end = offset;
    for (;;) {
        const Character mark = text.at(grouping.end);
        if (!isMark(mark.scalar)) {
            break;
        }
        const DigitSpan group = text.spanAt(grouping.end + mark.length, 4);
        if (group.count != 3) {
            break;
        }
        grouping.end = group.end;
        ++grouping.count;
    }
    return grouping;
}

// The digits of the groups from the offset, appended to `whole` in room made for them all, whose
// pages are asked for at once: a long number's digits are written to fresh memory.
void appendGroupDigits(const ScannedText& text, std::size_t offset, const Grouping& grouping,
                       std::string& whole) {
    platform::system::supplyRoomForWriting(whole, 3 * grouping.count);
    for (std::size_t at = offset; at < grouping.end;) {
        if (const auto digit = digitAt(text.view(), at)) {
            whole += static_cast<char>('0' + digit->first);
            at += digit->second;
        } else {
            at += text.at(at).length;
        }
    }
}

bool isComma(char32_t scalar) {
    return scalar == U',' || scalar == fullWidthComma;
}

// Whether blank groups may follow the lead starting at the offset: not in a list of numbers.
bool blankGroupsAllowed(const ScannedText& text, std::size_t offset) {
    const auto before = text.before(offset);
    if (!before || !isAmountBlank(*before)) {
        return true;
    }
    const auto beforeBlank = text.before(text.startBefore(offset));
    return !beforeBlank || !digitValue(*beforeBlank);
}

// The thousands groups after a lead of one to three digits ending at `end`, from `start`: their
// digits appended to `whole`, `end` moved past them, and the mark that grouped them; groups
// parted by blanks only when `byBlanks`. Each kind of group is looked for only when the one
// before was not taken, so that a long number is read once for each kind at most. A plain pair
// (PlainOptional.h): it is asked after every number of one to three digits.
platform::system::PlainOptional<char32_t> thousandsGroupsAfter(const ScannedText& text,
                                                               std::size_t start, std::size_t& end,
                                                               std::string& whole, bool byBlanks) {
    const auto otherMarkFollows = [&](const Grouping& grouping, char32_t other) {
        return text.scalarAt(grouping.end) == other && text.hasDigitAt(text.after(grouping.end));
    };
    const auto take = [&](const Grouping& grouping, char32_t mark) {
        appendGroupDigits(text, end, grouping, whole);
        end = grouping.end;
        return platform::system::PlainOptional<char32_t>{mark, true};
    };
    // Only the kind of mark right after the lead may group it, and only with a digit after it.
    const Character mark = text.at(end);
    if (!text.hasDigitAt(end + mark.length)) {
        return {};
    }
    if (isComma(mark.scalar)) {
        const Grouping commas = groupsAfter(text, end, isComma);
        if (commas.count > 0 && (commas.count >= 2 || mark.scalar == fullWidthComma ||
                                 otherMarkFollows(commas, U'.') || !text.isDecimalMark(U','))) {
            return take(commas, U',');
        }
        return {};
    }
    if (mark.scalar == U'.') {
        const Grouping points =
            groupsAfter(text, end, [](char32_t scalar) { return scalar == U'.'; });
        if (points.count > 0 &&
            (points.count >= 2 || otherMarkFollows(points, U',') || !text.isDecimalMark(U'.'))) {
            return take(points, U'.');
        }
        return {};
    }
    if (!byBlanks || !isAmountBlank(mark.scalar) || !blankGroupsAllowed(text, start)) {
        return {};
    }
    const Grouping blanks = groupsAfter(text, end, isAmountBlank);
    const std::size_t blankAfter = text.blankLengthAt(blanks.end);
    if (blanks.count > 0 && !(blankAfter > 0 && text.hasDigitAt(blanks.end + blankAfter))) {
        return take(blanks, U' ');
    }
    return {};
}

// Digits with their thousands separators and decimal part, from a digit.
Scanned digitsAt(const ScannedText& text, std::size_t offset) {
    Scanned scanned;
    DigitRun lead = text.runAt(offset);
    scanned.quantity.whole = std::move(lead.digits);
    std::size_t end = lead.end;
    Quantity& quantity = scanned.quantity;
    // The mark that grouped the whole part, when one did.
    std::optional<char32_t> groupingMark;
    if (quantity.whole.size() <= 3 && quantity.whole.front() != '0') {
        groupingMark = thousandsGroupsAfter(text, offset, end, quantity.whole, true).optional();
        quantity.grouped = groupingMark.has_value();
    }
    // The full-width full stop is the point as Chinese and Japanese set it among wide digits.
    const Character markCharacter = text.at(end);
    const char32_t mark = markCharacter.scalar == fullWidthFullStop ? U'.' : markCharacter.scalar;
    const bool decimal =
        groupingMark == U',' ? mark == U'.'
        : groupingMark == U'.'
            ? mark == U','
            : text.isDecimalMark(mark) || (!quantity.grouped && mark == U'.' &&
                                           text.writing().decimalMark == DecimalMark::comma);
    if (decimal && text.hasDigitAt(end + markCharacter.length)) {
        DigitRun decimals = text.runAt(end + markCharacter.length);
        quantity.decimals = std::move(decimals.digits);
        end = decimals.end;
    }
    scanned.end = end;
    return scanned;
}

// The decimals of a bare decimal mark at the offset (".5").
Scanned bareDecimalsAt(const ScannedText& text, std::size_t offset) {
    Scanned scanned;
    DigitRun decimals = text.runAt(text.after(offset));
    scanned.quantity.decimals = std::move(decimals.digits);
    scanned.end = decimals.end;
    return scanned;
}

// The most digits a written fraction's numerator or denominator has: its value fits 64 bits.
constexpr std::size_t mostFractionDigits = 18;

// A denominator: its digits, whether thousands separators grouped them, where it ends.
struct Denominator {
    std::string digits;
    bool grouped = false;
    std::size_t end = 0;
};

// The denominator at the offset: digits, grouped by points or commas as the writing groups a
// number's thousands (a blank after a fraction parts it from what follows).
std::optional<Denominator> denominatorAt(const ScannedText& text, std::size_t offset) {
    DigitRun lead = text.runAt(offset, mostFractionDigits + 1);
    Denominator denominator{.digits = std::move(lead.digits), .grouped = false, .end = lead.end};
    if (denominator.digits.empty() || denominator.digits.size() > mostFractionDigits) {
        return std::nullopt;
    }
    if (denominator.digits.size() <= 3 && denominator.digits.front() != '0') {
        denominator.grouped =
            thousandsGroupsAfter(text, offset, denominator.end, denominator.digits, false).holds;
    }
    if (denominator.digits.size() > mostFractionDigits) {
        return std::nullopt;
    }
    return denominator;
}

// Whether digits around a slash, the numerator's from the offset, make a fraction rather than
// numbers apart ("24/7", "9/11", "12/05", "50/50", "1/2/3", a month and day "3/4（火）" or
// "1/10から"): neither led by 0, no slash and digit nor day of the week in brackets after them,
// no words beside them that make them a date (SlashDateScanning.h), and a numerator other than the
// denominator; with a common denominator, one grouped in thousands or any the words around make
// one of ("11/30 of voters"), a numerator no longer than it, so that improper fractions read
// ("3/2") and counts over a part do not ("24/7"); `afterWhole`, right after a whole number and a
// blank, a proper fraction of any denominator, a mixed number's ("3 4/13"); else where the pair's
// shape and where it stands make it one (FractionInContext.h: "Use 22/7 for pi", «Tomó 2/25.»).
bool slashMakesFraction(const ScannedText& text, std::size_t offset, std::string_view numerator,
                        const Denominator& denominator, bool afterWhole) {
    const std::string_view bottom = denominator.digits;
    if (numerator.front() == '0' || bottom.front() == '0' || numerator == bottom ||
        (text.scalarAt(denominator.end) == U'/' && text.hasDigitAt(text.after(denominator.end))) ||
        bracketedWeekdayAt(text.view(), denominator.end) ||
        wordsDateSlashPair(text, offset, denominator.end)) {
        return false;
    }
    const std::int64_t parts = std::stoll(denominator.digits);
    const std::int64_t part = std::stoll(std::string(numerator));
    if (numerator.size() <= bottom.size() &&
        (denominator.grouped || isCommonDenominator(parts) || (afterWhole && part < parts) ||
         wordsMakeFraction(text, offset, denominator.end, part, parts))) {
        return true;
    }
    return !denominator.grouped && standsAsFraction(text, offset, denominator.end, part, parts);
}

// The blanks around a slash after a numerator that ends at the offset, one on each side ("1 / 4");
// none where the slash stands right after it, or where it has no blank on both sides.
struct SpacedSlash {
    std::size_t before = 0;
    std::size_t after = 0;
};

SpacedSlash spacedSlashAt(const ScannedText& text, std::size_t offset) {
    const std::size_t before = text.blankLengthAt(offset);
    if (before == 0 || text.scalarAt(offset + before) != U'/') {
        return {};
    }
    const std::size_t after = text.blankLengthAt(offset + before + 1);
    return after == 0 ? SpacedSlash{} : SpacedSlash{before, after};
}

// Whether ideographs or kana stand around a fraction written with blanks around its slash, right
// beside it or past one blank ("1 / 4を加える", "1 / 3的人", "全体の 3 / 4 が", "全体的 3 / 4
// 同意"): in a script written without blanks between words the blanks set the fraction apart,
// where between words of an alphabet they part two numbers ("page 1 / 4"). A word that counts
// the numbers past one blank after them makes them sizes of one thing ("16 / 32 位", sixteen- or
// thirty-two-bit).
bool amidUnspacedWords(const ScannedText& text, std::size_t start, std::size_t end) {
    const std::size_t blank = text.blankLengthAt(end);
    const auto countedBy = text.writing().countedBy;
    if (blank > 0 && countedBy != nullptr && countedBy(text.view().substr(end + blank))) {
        return false;
    }
    if (isIdeographOrKana(text.scalarAt(end + blank))) {
        return true;
    }
    auto before = text.before(start);
    if (before && isAmountBlank(*before)) {
        before = text.before(text.startBefore(start));
    }
    return before && isIdeographOrKana(*before);
}

// A fraction written with digits at the offset (writtenFractionAt); `afterWhole` where a whole
// number and a blank stand right before it, a mixed number's.
std::optional<WrittenFraction> digitFractionAt(const ScannedText& text, std::size_t offset,
                                               bool afterWhole) {
    // The slash is looked for before the numerator's digits are copied.
    const DigitSpan top = text.spanAt(offset, mostFractionDigits + 1);
    if (top.count == 0 || top.count > mostFractionDigits) {
        return std::nullopt;
    }
    const SpacedSlash spaced = spacedSlashAt(text, top.end);
    const Character slash = text.at(top.end + spaced.before);
    if (slash.scalar != fractionSlash && slash.scalar != U'/') {
        return std::nullopt;
    }
    const DigitRun numerator = text.runAt(offset, top.count);
    const auto denominator =
        denominatorAt(text, numerator.end + spaced.before + slash.length + spaced.after);
    if (!denominator || (spaced.before > 0 && !amidUnspacedWords(text, offset, denominator->end)) ||
        (slash.scalar == U'/' &&
         !slashMakesFraction(text, offset, numerator.digits, *denominator, afterWhole))) {
        return std::nullopt;
    }
    const std::int64_t bottom = std::stoll(denominator->digits);
    if (bottom < 2) {
        return std::nullopt;
    }
    return WrittenFraction{.fraction = {std::stoll(numerator.digits), bottom},
                           .end = denominator->end};
}

// A vulgar fraction or a written one right after a whole number and a blank: a mixed number's.
std::optional<WrittenFraction> fractionAfterWholeAt(const ScannedText& text, std::size_t offset) {
    const Character character = text.at(offset);
    if (const auto vulgar = vulgarFraction(character.scalar)) {
        return WrittenFraction{.fraction = *vulgar, .end = offset + character.length};
    }
    if (text.hasDigitAt(offset)) {
        return digitFractionAt(text, offset, true);
    }
    return std::nullopt;
}

// A number drawn as a look-alike: one character, or a run of raised or lowered digits ("10⁶"
// has one, "x¹⁰" two).
Scanned lookAlikeAt(const ScannedText& text, std::size_t offset, LookAlikeNumber first) {
    Scanned scanned;
    scanned.quantity.style = first.style;
    std::size_t end = offset + text.at(offset).length;
    std::string digits = std::to_string(first.value);
    if (first.style == NumeralStyle::superscript || first.style == NumeralStyle::subscript) {
        for (Character next = text.at(end);; next = text.at(end)) {
            const auto more = lookAlikeNumber(next.scalar);
            if (!more || more->style != first.style) {
                break;
            }
            digits += std::to_string(more->value);
            end += next.length;
        }
    }
    scanned.quantity.whole = std::move(digits);
    scanned.end = end;
    return scanned;
}

// The digits of a number at a digit, with what may follow them: a keycap's marks, a fraction.
Scanned numeralAt(const ScannedText& text, std::size_t offset) {
    if (const auto fraction = writtenFractionAt(text, offset)) {
        Scanned scanned;
        scanned.quantity.fraction = fraction->fraction;
        scanned.end = fraction->end;
        return scanned;
    }
    Scanned scanned = digitsAt(text, offset);
    if (const auto fraction =
            scanned.quantity.decimals
                ? std::nullopt
                : denominatorFirstFractionAfter(text, scanned.quantity.whole, scanned.end)) {
        Scanned written;
        written.quantity.fraction = fraction->fraction;
        written.end = fraction->end;
        return written;
    }
    if (scanned.quantity.whole.size() == 1 && !scanned.quantity.decimals) {
        // A keycap's marks belong to its digit.
        for (Character next = text.at(scanned.end); isKeycapPart(next.scalar);
             next = text.at(scanned.end)) {
            scanned.end += next.length;
        }
    }
    if (!scanned.quantity.decimals && !scanned.quantity.grouped) {
        std::optional<WrittenFraction> fraction;
        // The character after the digits is decoded once, and kept for the looks after it.
        const Character next = text.at(scanned.end);
        if (const auto vulgar = vulgarFraction(next.scalar)) {
            fraction = WrittenFraction{.fraction = *vulgar, .end = scanned.end + next.length};
        } else if (const std::size_t blank = text.blankLengthAt(scanned.end)) {
            fraction = fractionAfterWholeAt(text, scanned.end + blank);
        }
        if (fraction) {
            scanned.quantity.fraction = fraction->fraction;
            scanned.end = fraction->end;
        }
    }
    return scanned;
}

// The quantity at the offset, none when no number starts there; `afterSign` when a sign stands
// right before it, after which a bare decimal mark opens a number wherever the sign stands
// ("-.5").
std::optional<Scanned> quantityAt(const ScannedText& text, std::size_t offset, bool afterSign) {
    const Character first = text.at(offset);
    if (const auto lookAlike = lookAlikeNumber(first.scalar)) {
        return lookAlikeAt(text, offset, *lookAlike);
    }
    if (const auto vulgar = vulgarFraction(first.scalar)) {
        Scanned scanned;
        scanned.quantity.fraction = *vulgar;
        scanned.end = offset + first.length;
        return scanned;
    }
    if (first.scalar == U'.' || (first.scalar == U',' && text.isDecimalMark(U','))) {
        if (!text.hasDigitAt(offset + first.length) ||
            (!afterSign && !opensNumberAfter(text.before(offset)))) {
            return std::nullopt;
        }
        return bareDecimalsAt(text, offset);
    }
    if (!digitValue(first.scalar)) {
        return std::nullopt;
    }
    return numeralAt(text, offset);
}

// The letters from the offset.
std::size_t lettersEnd(const ScannedText& text, std::size_t offset) {
    std::size_t end = offset;
    for (Character next = text.at(end); isAlphabetLetter(next.scalar); next = text.at(end)) {
        end += next.length;
    }
    return end;
}

// Whether the letters are all raised small letters ("ᵒ", "ᵉʳ"), an ending drawn raised.
bool areRaisedLetters(std::string_view letters) {
    for (std::size_t at = 0; at < letters.size();) {
        const Character letter = characterAt(letters, at);
        if (!plainLetterOfRaised(letter.scalar)) {
            return false;
        }
        at += letter.length;
    }
    return !letters.empty();
}

// The letters right after the digits, or an ordinal indicator with or without a point. After a
// point the indicator may be drawn as the degree sign, and the ending may be "er" or drawn raised
// ("3.°", "1.er", "2.ᵒ", "7.ᵃ", "1.ᵉʳ"), when no letter follows them.
std::string_view suffixAt(const ScannedText& text, std::size_t offset) {
    constexpr char32_t masculineOrdinal = 0xBA;
    constexpr char32_t feminineOrdinal = 0xAA;
    constexpr char32_t degreeSign = 0xB0;
    const auto isIndicator = [](char32_t scalar) {
        return scalar == masculineOrdinal || scalar == feminineOrdinal;
    };
    const Character first = text.at(offset);
    if (isIndicator(first.scalar)) {
        return text.view().substr(offset, first.length);
    }
    if (first.scalar == U'.') {
        const std::size_t next = offset + first.length;
        const Character indicator = text.at(next);
        if (isIndicator(indicator.scalar) ||
            (indicator.scalar == degreeSign &&
             !isAlphabetLetter(text.scalarAt(next + indicator.length)))) {
            return text.view().substr(offset, next + indicator.length - offset);
        }
        const std::size_t end = lettersEnd(text, next);
        const std::string_view letters = text.view().substr(next, end - next);
        if ((letters == "er" || areRaisedLetters(letters)) && !text.hasDigitAt(end)) {
            return text.view().substr(offset, end - offset);
        }
        return {};
    }
    return text.view().substr(offset, lettersEnd(text, offset) - offset);
}

// Whether a bare decimal mark and digits stand at the offset after a currency sign: a point in
// every writing ("$.5"), or the writing's decimal mark ("€,5" where the comma is one).
bool opensBareDecimals(const ScannedText& text, std::size_t offset) {
    const char32_t mark = text.scalarAt(offset);
    return (mark == U'.' || text.isDecimalMark(mark)) && text.hasDigitAt(text.after(offset));
}

// A currency sign, the sign of a unit, the letters of a scale or the letters after a quantity
// ending at `end`, which moves past a sign or scale it takes; `currencyBefore` when a currency
// sign stands before the amount, or before the first amount of its range.
void readAfterQuantity(const ScannedText& text, Amount& amount, std::size_t& end,
                       bool currencyBefore) {
    if (const auto unit = unitSignAfter(text, end)) {
        amount.unit = unit->unit;
        end = unit->end;
        return;
    }
    if (const auto scale = scaleLettersAfter(text, amount.quantity, currencyBefore, end)) {
        amount.scale = scale->scale;
        if (scale->currencyAfter) {
            amount.currency = scale->currencyAfter;
            amount.currencyFirst = false;
        }
        end = scale->end;
        return;
    }
    const std::size_t blank = text.blankLengthAt(end);
    if (!amount.currency) {
        const Character sign = text.at(end + blank);
        const std::size_t signEnd = end + blank + sign.length;
        if (const auto currency = currencyOfSign(sign.scalar);
            currency && !text.hasDigitAt(signEnd)) {
            amount.currency = currency;
            amount.currencyFirst = false;
            end = signEnd;
            return;
        }
        if (const auto lettered = letteredCurrencyAt(text.view(), end + blank)) {
            amount.currency = lettered->currency;
            amount.currencyFirst = false;
            end = lettered->end;
            return;
        }
        // The złoty's letters start with "z", told from the byte before any call.
        if (const auto lettered =
                end + blank < text.view().size() && text.view()[end + blank] == 'z'
                    ? currencySignLettersAt(text.view(), end + blank)
                    : std::nullopt) {
            amount.currency = lettered->currency;
            amount.currencyFirst = false;
            end = lettered->end;
            return;
        }
    }
    if (blank == 0) {
        amount.suffix = suffixAt(text, end);
    }
}

// An amount at the offset without a sign of its own (after one when `afterSign`): a currency
// sign first or not; `currencyBefore` when it is a range's second amount after a currency sign.
// Read into `amount`, a fresh one, where the form will hold it, so that it is not moved there;
// where it ends, none when no amount stands there (`amount` then holds nothing of use), as a plain
// pair (PlainOptional.h).
platform::system::PlainOptional<std::size_t> unsignedAmountAt(const ScannedText& text,
                                                              std::size_t offset, bool afterSign,
                                                              Amount& amount,
                                                              bool currencyBefore = false) {
    std::size_t quantityStart = offset;
    const Character first = text.at(offset);
    if (const auto currency = currencyOfSign(first.scalar);
        currency && *currency != Currency::cent) {
        quantityStart = offset + first.length;
        quantityStart += text.blankLengthAt(quantityStart);
        // A comma that is no decimal mark between the sign and its number is a slip: "£,5"
        // is five pounds.
        if (text.scalarAt(quantityStart) == U',' && !text.isDecimalMark(U',') &&
            text.hasDigitAt(text.after(quantityStart))) {
            quantityStart = text.after(quantityStart);
        }
        if (!text.hasDigitAt(quantityStart) && !opensBareDecimals(text, quantityStart)) {
            return {};
        }
        amount.currency = currency;
        amount.currencyFirst = true;
    }
    // Built where it is kept rather than assigned to it: a quantity holds strings.
    std::optional<Scanned> scanned = !amount.currency ? quantityAt(text, quantityStart, afterSign)
                                     : opensBareDecimals(text, quantityStart)
                                         ? std::optional(bareDecimalsAt(text, quantityStart))
                                         : std::optional(digitsAt(text, quantityStart));
    if (!scanned) {
        return {};
    }
    amount.quantity = std::move(scanned->quantity);
    std::size_t end = scanned->end;
    if (amount.quantity.style == NumeralStyle::plain) {
        readAfterQuantity(text, amount, end, currencyBefore || amount.currencyFirst);
    }
    return {end, true};
}

// Whether the character is of the text around Chinese and Japanese numbers, an ideograph, a kana
// or East Asian punctuation ("、", "。"), none of which starts an amount: the scanner stops at
// such punctuation after nearly every clause, and it is passed before any table is looked in.
bool isEastAsianText(char32_t scalar) {
    return (scalar >= 0x3000 && scalar <= 0x303F) || isIdeographOrKana(scalar);
}

// Whether an amount without a sign may start at the offset, told before anything is read: in
// ASCII, the punctuation of prose among it, only a digit, the dollar sign, or a point or comma
// with a digit after it starts one ("5", "$5", ".5"; not the point that ends a sentence); beyond
// it, only a digit of any script, a currency sign, a look-alike number or a vulgar fraction (not
// the East Asian punctuation between ideographs). The character is the one the sign was looked
// for at, decoded once.
bool mayStartAmount(const ScannedText& text, std::size_t offset) {
    const std::string_view view = text.view();
    if (offset >= view.size()) {
        return true;
    }
    if (static_cast<unsigned char>(view[offset]) >= 0x80) {
        const char32_t first = text.at(offset).scalar;
        return !isEastAsianText(first) && (digitValue(first) || currencyOfSign(first) ||
                                           lookAlikeNumber(first) || vulgarFraction(first));
    }
    const char byte = view[offset];
    if (byte == '.' || byte == ',') {
        return text.hasDigitAt(text.after(offset));
    }
    return (byte >= '0' && byte <= '9') || byte == '$';
}

// Whether a hyphen-minus at the offset joins a name to its number rather than opens a negative
// one: between an ideograph and a whole number that the same ideograph follows, the name's kind
// said again after its number ("轰-6轰炸机", "运-20运输机": the sixth bomber, no minus six).
// Anything else after the number leaves the minus ("气温-3度", "停在-1楼", "歼-20。").
bool hyphenJoinsName(const ScannedText& text, std::size_t offset) {
    const auto name = text.before(offset);
    const bool kana =
        name && ((*name >= 0x3040 && *name <= 0x30FF) || (*name >= 0xFF66 && *name <= 0xFF9D));
    if (!name || !isIdeographOrKana(*name) || kana) {
        return false;
    }
    const DigitSpan digits = text.spanAt(text.after(offset));
    return digits.count > 0 && text.scalarAt(digits.end) == *name;
}

Sign signAt(const ScannedText& text, std::size_t offset, std::size_t& length) {
    const Character first = text.at(offset);
    length = first.length;
    // A raised sign is the sign of the raised digits right after it, wherever it stands
    // ("10⁻¹⁹").
    if (isRaisedSign(first.scalar)) {
        const auto raised = lookAlikeNumber(text.scalarAt(offset + first.length));
        if (!raised || raised->style != NumeralStyle::superscript) {
            return Sign::none;
        }
        return first.scalar == raisedMinus ? Sign::minus : Sign::plus;
    }
    if (first.scalar == 0xB1) {
        return Sign::plusOrMinus;
    }
    if (first.scalar == 0x2212) {
        return Sign::minus;
    }
    const bool minus = isMinusLike(first.scalar);
    const bool plus = first.scalar == U'+' || first.scalar == 0xFF0B;
    if ((!minus && !plus) || !opensNumberAfter(text.before(offset)) ||
        ((first.scalar == U'-' || first.scalar == 0xFF0D) && hyphenJoinsName(text, offset))) {
        return Sign::none;
    }
    return minus ? Sign::minus : Sign::plus;
}

// The second amount of a range after the first, which starts at `start` and ends at the offset.
std::optional<std::pair<Range, std::size_t>> rangeAfter(const ScannedText& text, std::size_t start,
                                                        const Amount& from, std::size_t offset) {
    if (!from.suffix.empty()) {
        return std::nullopt;
    }
    const std::size_t blank = text.blankLengthAt(offset);
    const std::size_t mark = rangeMarkLengthAt(text, offset + blank);
    // Of the dashes only the hyphen is ASCII, and the writing's range marks may be: any other
    // ASCII byte after an amount is passed at once.
    if (const std::string_view view = text.view();
        mark == 0 && offset + blank < view.size() &&
        static_cast<unsigned char>(view[offset + blank]) < 0x80 && view[offset + blank] != '-') {
        return std::nullopt;
    }
    Character dash = text.at(offset + blank);
    if (mark > 0) {
        dash = {.scalar = enDash, .length = mark};
    }
    std::size_t secondStart = 0;
    // A hyphen that makes a range only with what stands on both sides of it (hyphenMakesRange):
    // right between the amounts, or with a blank on either side.
    bool decidedByBothSides = false;
    // A minus right after an en dash or a range mark is the second amount's own ("-5～-1℃",
    // "−10–−5").
    Sign secondSign = Sign::none;
    if (dash.scalar == enDash) {
        secondStart = offset + blank + dash.length;
        secondStart += text.blankLengthAt(secondStart);
        if (const Character sign = text.at(secondStart);
            isMinusLike(sign.scalar) && text.hasDigitAt(secondStart + sign.length)) {
            secondSign = Sign::minus;
            secondStart += sign.length;
        }
    } else if (dash.scalar == U'-' && blank == 0) {
        secondStart = offset + dash.length;
        decidedByBothSides = true;
    } else if (dash.scalar == U'-' && from.sign == Sign::none) {
        // After an amount that carries its own sign, the hyphen is the second amount's sign:
        // "-5 -3" is two numbers.
        secondStart = offset + blank + dash.length;
        const std::size_t blankAfter = text.blankLengthAt(secondStart);
        decidedByBothSides = blankAfter > 0;
        secondStart += blankAfter;
    } else {
        return std::nullopt;
    }
    Amount to;
    const auto toEnd =
        unsignedAmountAt(text, secondStart, secondSign != Sign::none, to, from.currencyFirst)
            .optional();
    if (!toEnd) {
        return std::nullopt;
    }
    to.sign = secondSign;
    if (decidedByBothSides && !hyphenMakesRange(text, start, from, to, *toEnd, blank > 0)) {
        // Right between two numbers that make no range, a hyphen parts two numbers said apart
        // ("40-3"), never read as one; with blanks around it, it is a dash, said as a pause.
        if (blank > 0 || !hyphenPartsNumbers(text, start, from, to, *toEnd)) {
            return std::nullopt;
        }
        const bool model = namesModel(text, start, from.quantity, to.quantity);
        return std::pair(Range{.from = from,
                               .to = std::move(to),
                               .apart = ApartMark{.start = offset, .end = secondStart},
                               .model = model},
                         *toEnd);
    }
    return std::pair(Range{.from = from, .to = std::move(to)}, *toEnd);
}

}  // namespace
}  // namespace amount_scanning

namespace amount_scanning {
namespace {

// 百分之, "a hundredth part of", which Chinese writes before the number of a percentage.
constexpr std::string_view percentBeforeNumber = "百分之";

// The amount starting at `amountStart`, after a sign that starts at `offset`. The amount is read
// where the form holds it, and the form is the one value returned, so that neither is moved on
// its way out: an amount holds strings and more, and most forms are amounts.
std::optional<NumberForm> amountFormFrom(const ScannedText& text, std::size_t offset, Sign sign,
                                         std::size_t amountStart) {
    std::optional<NumberForm> form(std::in_place);
    auto& amount = std::get<Amount>(form->value);
    const auto end = unsignedAmountAt(text, amountStart, sign != Sign::none, amount).optional();
    if (!end) {
        form.reset();
        return form;
    }
    amount.sign = sign;
    form->start = offset;
    form->end = *end;
    // The letters before a dollar sign name the country's dollar, peso or real ("US$5", "R$ 50"):
    // the form starts at them.
    if (sign == Sign::none && amount.currencyFirst && amount.currency == Currency::dollar) {
        if (const auto lettered = letteredCurrencyBefore(text.view(), amountStart)) {
            amount.currency = lettered->currency;
            form->start = lettered->start;
        }
    }
    if (auto range = rangeAfter(text, offset, amount, *end)) {
        form->value = std::move(range->first);
        form->end = range->second;
    }
    return form;
}

}  // namespace
}  // namespace amount_scanning

// No form is made where no amount may start: even an empty one is cleared byte by byte when it is
// made, and a reader asks at many places that start none.
std::optional<NumberForm> amountFormAt(const ScannedText& text, std::size_t offset) {
    using namespace amount_scanning;
    std::size_t signLength = 0;
    const Sign sign = signAt(text, offset, signLength);
    std::size_t amountStart = sign == Sign::none ? offset : offset + signLength;
    // 百分之 between a sign and its number writes the percentage the sign belongs to ("-百分之5").
    const bool percentInWords = sign != Sign::none &&
                                text.view().substr(amountStart).starts_with(percentBeforeNumber) &&
                                text.hasDigitAt(amountStart + percentBeforeNumber.size());
    if (percentInWords) {
        amountStart += percentBeforeNumber.size();
    }
    if (!mayStartAmount(text, amountStart)) {
        return std::nullopt;
    }
    if (!percentInWords) {
        return amountFormFrom(text, offset, sign, amountStart);
    }
    // Only a plain number is the percentage: any other form is read as the text reads without
    // the sign.
    auto form = amountFormFrom(text, offset, sign, amountStart);
    auto* amount = form ? std::get_if<Amount>(&form->value) : nullptr;
    if (amount == nullptr || amount->unit != Unit::none || amount->currency) {
        return std::nullopt;
    }
    amount->unit = Unit::percent;
    return form;
}

std::optional<WrittenFraction> writtenFractionAt(const ScannedText& text, std::size_t offset) {
    return amount_scanning::digitFractionAt(text, offset, false);
}

std::optional<UnitSign> unitSignAfter(const ScannedText& text, std::size_t offset) {
    const std::size_t blank = text.blankLengthAt(offset);
    // Of the signs only "%" is ASCII: any other ASCII byte after a number is passed at once.
    if (const std::string_view view = text.view();
        offset + blank < view.size() && static_cast<unsigned char>(view[offset + blank]) < 0x80 &&
        view[offset + blank] != '%') {
        return std::nullopt;
    }
    const Character sign = text.at(offset + blank);
    UnitSign unit{.unit = Unit::none, .end = offset + blank + sign.length};
    if (isPercentSign(sign.scalar)) {
        unit.unit = Unit::percent;
    } else if (sign.scalar == 0x2103) {
        unit.unit = Unit::degreesCelsius;
    } else if (sign.scalar == 0x2109) {
        unit.unit = Unit::degreesFahrenheit;
    } else if (sign.scalar == 0xB0) {
        unit.unit = Unit::degree;
        const char32_t scale = text.scalarAt(unit.end);
        if ((scale == U'C' || scale == U'F') && !isAlphabetLetter(text.scalarAt(unit.end + 1))) {
            unit.unit = scale == U'C' ? Unit::degreesCelsius : Unit::degreesFahrenheit;
            unit.end += 1;
        }
    }
    if (unit.unit == Unit::none || text.hasDigitAt(unit.end)) {
        return std::nullopt;
    }
    return unit;
}

namespace amount_scanning {
namespace {

// Whether two digits after an apostrophe, a zero first, end there as a year of a century's
// first decade ("back in '09"): no letter after them, nothing that goes on with a number, and
// no apostrophe closing a quotation around them ("the code '09'").
bool endsElidedYear(const ScannedText& text, const DigitRun& digits) {
    const char32_t next = text.scalarAt(digits.end);
    return digits.digits.front() == '0' && !isAlphabetLetter(next) && next != U'\'' &&
           next != 0x2019 /* right single quote */ && text.endsWhole(digits.end);
}

}  // namespace
}  // namespace amount_scanning

std::optional<NumberForm> elidedCenturyAt(const ScannedText& text, std::size_t offset) {
    const auto before = text.before(offset);
    if (before && (isAlphabetLetter(*before) || digitValue(*before))) {
        return std::nullopt;
    }
    const std::size_t digits = offset + text.at(offset).length;
    const auto decade = text.exactRunAt(digits, 2);
    if (!decade) {
        return std::nullopt;
    }
    const bool plural = text.scalarAt(decade->end) == U's' &&
                        !isAlphabetLetter(text.scalarAt(decade->end + 1)) &&
                        !text.hasDigitAt(decade->end + 1);
    if (!plural && !amount_scanning::endsElidedYear(text, *decade)) {
        return std::nullopt;
    }
    Amount amount;
    amount.quantity.whole = decade->digits;
    amount.elidedCentury = true;
    amount.suffix = text.view().substr(decade->end, plural ? 1 : 0);
    return formOf(offset, decade->end, std::move(amount));
}

}  // namespace sonavex::Numbers
